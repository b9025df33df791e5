"""What a collection tab shows on the screen, read as a user sees it: the JSON, tree and table
views fill their panel, the table's copy button takes a real click and fills the X clipboard,
a UUID cell shows its text, a column widens under a real drag, row actions keep a column of
their own, the header stays in view while the rows scroll, the view select names the view shown,
a dialog opened over the table is drawn over it, many tabs keep their titles apart in a strip that
scrolls, and a 5 MB value (in the JSON view and the table) or a document of 10,000 fields draws
bounded lines, cells and columns at once."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import wait_until  # noqa: E402
from mongo_driver import seeding  # noqa: E402
from page_actions import VIEW_MODE  # noqa: E402
from plumbing_world import page  # noqa: E402
from screen import ON_SCREEN, Screen  # noqa: E402
from signed_in_world import open_shared_world  # noqa: E402

EMAIL = "grace@example.com"
PASSWORD = "screen flows pass"
UUID = "0123456789abcdef0123456789abcdef"
UUID_TEXT = "01234567-89ab-cdef-0123-456789abcdef"

# Run with `client` and `args` (mongo_driver.seeding) before the window opens.
SEED = """
const { Binary } = mongodb;
const items = client.db('shop').collection('items');
await items.deleteMany({});
const uuid = new Binary(Buffer.from(args[0], 'hex'), 4);
await items.insertMany(Array.from({ length: 60 }, (_, i) => ({ n: i + 1, name: 'item ' + (i + 1), u: uuid })));
// One value of 5 MB, and one document of 10,000 fields.
await client.db('shop').collection('long').insertOne({ s: 'x'.repeat(5 * 1024 * 1024) });
await client.db('shop').collection('wide').insertOne(Object.fromEntries(Array.from({ length: 10000 }, (_, i) => ['f' + i, i])));
"""
# What a table cell draws of a long value at most (resultRows.CELL_TEXT_CAP, and its ellipsis), and
# how many columns a table draws (TABLE_COLUMN_CAP).
CELL_TEXT_CAP = 1000
TABLE_COLUMN_CAP = 100
# What a JSON view's line draws at most (JsonView.JSON_LINE_CAP).
JSON_LINE_CAP = 10_000
# The page's thread held longer than this froze the window; a busy machine alone stretches a beat
# past a second or two, so the limit is one only a page drawing a whole huge value reaches.
PAGE_HELD_LIMIT_MS = 10_000

VIEW = '[data-testid="collection-view"]'
FIRST_ROW = '[data-testid="result-table"] tr[data-row="0"]'
TAB_TITLES = [f"aggregate: orders {n}" for n in range(1, 10)]
TABLE = '[data-testid="result-table"]'
NAME_HEADER = f'{TABLE} th[data-column="name"]'

# The select's chosen label, the view the viewer shows, and whether the label fits in the select.
VIEW_SELECT = """
const select = document.querySelector('[data-testid="collection-view"] select[aria-label="View mode"]');
const viewer = document.querySelector('[data-testid="collection-view"] [data-testid="result-viewer"]');
if (!select || !viewer) return null;
const label = select.options[select.selectedIndex].text;
const style = getComputedStyle(select);
const context = document.createElement('canvas').getContext('2d');
context.font = style.font;
const room = select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
return {label, mode: viewer.dataset.mode, fits: context.measureText(label).width <= room};
"""
VIEW_LABELS = {"json": "JSON View", "tree": "Tree View", "table": "Table View"}


class ResultScreenFlows(unittest.TestCase):
    """One signed-in window; the tests run in their numbered order on one collection tab."""

    @classmethod
    def setUpClass(cls):
        cls.world = open_shared_world(EMAIL, PASSWORD, seed=seeding(SEED, UUID))
        cls.app = cls.world.app
        cls.screen = Screen(cls.app)

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    def open_tab(self, title="items", collection="items"):
        page(self.app, """t.stores.useTabsStore.getState().addTab({type: 'collection', title: arguments[1],
            connectionId: arguments[0], database: 'shop', collection: arguments[2]});""", self.world.connection_id, title, collection)

    def mode(self, name):
        self.screen.choose(VIEW_MODE, name)

    def answers_at_once(self, what):
        """The page's thread was never held long (a huge table held it for minutes: no script got an
        answer for 8), and takes a script at once. The figures are printed: a busy machine stretches them."""
        held = self.screen.longest_held()
        started = time.time()
        self.app.execute("return null;")
        answered = time.time() - started
        print(f"[FIGURE] {what}: the page's thread went at most {held:.0f} ms without a beat; it answered a script in {answered:.2f} s")
        self.assertLess(held, PAGE_HELD_LIMIT_MS, f"{what}: the page's thread was held for {held:.0f} ms")
        self.assertLess(answered, 10.0, f"{what}: the page is frozen")

    def test_1_the_json_view_fills_the_results_panel(self):
        self.open_tab()
        self.screen.wait_text(f'{VIEW} [data-testid="pagination-info"]', lambda t: t == "Documents 1 to 50", "no first page")
        self.mode("json")
        self.screen.wait_text('[data-testid="result-json"]', lambda t: '"n": 1,' in t, "the JSON view shows no document")
        # a line itself is on the screen, not only in the view's text
        self.assertEqual(self.screen.read('[data-testid="result-json"] [data-line="0"]'), "[")
        self.assertIn('"n": 1,', self.screen.read('[data-testid="result-json"] [data-line]', '"n": 1,'))
        self.screen.painted('[data-testid="result-json"] [data-line]', '"n": 1,')
        viewer = self.screen.seen('[data-testid="result-viewer"]')
        results = self.screen.seen('[data-testid="collection-view"] .tw-collection-view__results')
        # the viewer takes the panel's height, not the height of a few lines
        self.assertGreater(viewer["box"]["height"], 200)
        self.assertGreaterEqual(viewer["box"]["height"], results["box"]["height"] - 2)
        self.screen.picture("collection-json")

    def test_2_the_tree_view_fills_the_results_panel(self):
        self.mode("tree")
        self.screen.wait_text('[data-testid="result-tree"]', lambda t: "{4}" in t and "Object" in t, "the tree view shows no document")
        self.assertGreater(self.screen.seen('[data-testid="result-tree"]')["box"]["height"], 200)
        self.screen.painted('[data-testid="result-tree"] tbody tr')
        self.screen.picture("collection-tree")

    def test_3_a_real_click_on_a_table_copy_button_fills_the_x_clipboard(self):
        self.mode("table")
        self.screen.wait_text(f'{FIRST_ROW} td[data-column="name"]', lambda t: "item 1" in t, "the table shows no row")
        self.assertGreater(self.screen.seen('[data-testid="result-table"]')["box"]["height"], 200)
        self.screen.read('[data-testid="result-table"] tr[data-row="5"] td[data-column="name"]')
        self.screen.picture("collection-table")
        self.screen.click(f'{FIRST_ROW} td[data-column="name"] .tw-result-table__copy')
        self.screen.wait_clipboard("item 1")

    def test_4_a_uuid_cell_shows_the_uuid_text(self):
        self.assertIn(UUID_TEXT, self.screen.read(f'{FIRST_ROW} td[data-column="u"]'))
        self.screen.click(f'{FIRST_ROW} td[data-column="u"] .tw-result-table__copy')
        self.screen.wait_clipboard(UUID_TEXT)

    def test_4b_a_real_drag_on_a_header_edge_widens_that_column(self):
        before = self.screen.seen(NAME_HEADER)["box"]
        neighbour = self.app.execute("return document.querySelector(arguments[0]).nextElementSibling.getBoundingClientRect().left;", NAME_HEADER)
        self.screen.drag(f'{NAME_HEADER} [role="separator"]', 120, 0)
        grown = lambda: self.screen.seen(NAME_HEADER)["box"]["width"] >= before["width"] + 100  # noqa: E731
        self.assertTrue(wait_until(grown, 60.0, 0.2), f"the column did not widen: {before} -> {self.screen.seen(NAME_HEADER)['box']}")
        # The cells under the header widened with it and the next column moved along, not over it.
        cell = self.screen.seen(f'{FIRST_ROW} td[data-column="name"]')["box"]
        self.assertAlmostEqual(cell["width"], self.screen.seen(NAME_HEADER)["box"]["width"], delta=2)
        moved = self.app.execute("return document.querySelector(arguments[0]).nextElementSibling.getBoundingClientRect().left;", NAME_HEADER)
        self.assertGreaterEqual(moved, neighbour + 100)
        self.screen.picture("collection-table-resized")

    def test_4c_row_actions_sit_in_a_column_of_their_own(self):
        for name in ("View Document", "Edit Document", "Delete Document"):
            button = self.screen.seen(f'{FIRST_ROW} button[aria-label="{name}"]')
            self.assertGreater(button["box"]["width"], 10, name)
        # No cell overlaps another; the actions' column, pinned at the right, covers the cells that
        # scroll under it on an opaque ground.
        self.assertEqual(self.screen.overlaps(f"{FIRST_ROW} > td:not(.tw-row-actions)"), [])
        self.assertEqual(self.screen.overlaps(f"{TABLE} thead th:not(.tw-row-actions)"), [])
        ground = "return getComputedStyle(document.querySelector(arguments[0])).backgroundColor;"
        self.assertNotIn(self.app.execute(ground, f"{FIRST_ROW} > td.tw-row-actions"), ("transparent", "rgba(0, 0, 0, 0)"))
        # Icons are drawn shapes, not glyphs of a font the machine may lack.
        self.screen.painted(f'{FIRST_ROW} button[aria-label="View Document"]')
        self.screen.painted(f'{FIRST_ROW} td[data-column="name"] .tw-result-table__copy')
        glyphs = self.app.execute("return [...document.querySelectorAll(arguments[0])].filter((b) => !b.querySelector('svg')).length;",
                                  f"{TABLE} tr[data-row] button")
        self.assertEqual(glyphs, 0)
        # Values of different kinds are told apart by colour.
        colour = "return getComputedStyle(document.querySelector(arguments[0])).color;"
        self.assertNotEqual(self.app.execute(colour, f'{FIRST_ROW} td[data-column="n"] span'),
                            self.app.execute(colour, f'{FIRST_ROW} td[data-column="name"] span'))

    def test_4d_the_header_stays_in_view_while_the_rows_scroll(self):
        self.screen.hover(f'{TABLE} tr[data-row="3"] td[data-column="name"]')
        scrolled = lambda: self.app.execute("return document.querySelector(arguments[0]).scrollTop;", TABLE) > 300  # noqa: E731

        def wheel():
            if scrolled():
                return True
            subprocess.run(["xdotool", "click", "--repeat", "5", "--delay", "40", "5"], check=True, timeout=10)
            return scrolled()

        self.assertTrue(wait_until(wheel, 60.0, 0.3), "the wheel did not scroll the table")
        table = self.screen.seen(TABLE)["box"]
        header = self.screen.seen(NAME_HEADER)["box"]
        # seen: the header itself is what a click there hits, not a row scrolled under it
        self.assertAlmostEqual(header["top"], table["top"], delta=2)
        self.screen.seen(f'{TABLE} th[data-column="_id"]')
        self.screen.picture("collection-table-scrolled")
        self.app.execute("document.querySelector(arguments[0]).scrollTop = 0;", TABLE)

    def test_4e_the_view_select_names_the_view_shown(self):
        for mode in ("json", "tree", "table"):
            self.mode(mode)
            shown = wait_until(lambda: (self.app.execute(VIEW_SELECT) or {}).get("mode") == mode, 60.0, 0.2)
            self.assertTrue(shown, f"the viewer did not show {mode}")
            self.assertEqual(self.app.execute(VIEW_SELECT), {"label": VIEW_LABELS[mode], "mode": mode, "fits": True})
            self.screen.seen('[data-testid="collection-view"] select[aria-label="View mode"]')
        # The table in the dark theme, for a look at its colours.
        self.app.execute("document.documentElement.classList.replace('light', 'dark');")
        self.screen.frames_drawn()
        self.screen.picture("collection-table-dark")
        self.app.execute("document.documentElement.classList.replace('dark', 'light');")

    def test_4f_a_dialog_opened_over_the_table_is_drawn_over_it(self):
        self.mode("table")
        self.screen.seen(f'{FIRST_ROW} td[data-column="name"]')
        self.screen.press("Export", VIEW)
        self.screen.shows("Select Export Scope", '[role="dialog"]')
        # The dialog's padding shows its own surface from top to bottom: the table's sticky header
        # and _id column (positioned with a z-index) drew over a dialog that had none, though a hit
        # test at the dialog's middle still found the dialog.
        colours = self.screen.colours_down('[role="dialog"]')
        self.screen.picture("dialog-over-table")
        self.assertEqual(len(colours), 1, f"something is drawn over the dialog's edge: {colours}")
        self.screen.press("Cancel", '[role="dialog"]')
        self.assertTrue(wait_until(lambda: not self.app.execute("return document.querySelector('[role=dialog]');"), 30, 0.2),
                        "the dialog stayed open")

    def test_5_many_tabs_keep_their_titles_apart_and_the_strip_scrolls(self):
        for title in TAB_TITLES:
            self.open_tab(title)
        self.screen.seen(".tw-worktab--active .tw-worktab__title", TAB_TITLES[-1])
        self.assertEqual(self.screen.overlaps(".tw-worktab__title"), [])
        self.assertEqual(self.screen.overlaps(".tw-worktab"), [])
        self.screen.picture("tab-strip")
        # the full name is the title's tooltip, and the first tab is reached by scrolling back
        titles = self.app.execute("return [...document.querySelectorAll('.tw-worktab__title')].map((t) => t.title);")
        self.assertEqual(titles, ["items", *TAB_TITLES])
        def first_tab_reached():
            if "problem" not in self.screen.locate(".tw-worktab__title", "items"):
                return True
            self.screen.click('button[aria-label="Scroll tabs left"]')
            return False

        self.assertTrue(wait_until(first_tab_reached, 60.0, 0.5), "Scroll tabs left never brought the first tab back")
        page(self.app, "const s = t.stores.useTabsStore.getState(); s.tabs.slice(1).forEach((x) => s.removeTab(x.id));")

    def test_6_a_five_megabyte_value_draws_a_bounded_line_and_a_bounded_table_cell(self):
        started = time.time()
        self.screen.start_beats()
        self.open_tab("long", "long")  # in the JSON view, a new tab's first
        self.screen.wait_text(f'{VIEW} [data-testid="result-json"] [data-line="2"]', lambda t: t.strip().startswith('"s": "xxxx'),
                              "the JSON view shows no long line", timeout=180)
        print(f"[FIGURE] a 5 MB value: the JSON view drawn in {time.time() - started:.1f} s")
        self.answers_at_once("a 5 MB value in the JSON view")
        # at the end of what the line draws, scrolled to with the wheel, the rest is named
        more = self.screen.read(f'{VIEW} [data-testid="result-json"] [data-testid="json-line-more"]', timeout=120)
        # the line draws JSON_LINE_CAP characters of '  "s": "x…x"' and names the rest
        undrawn = len('  "s": "') + 5 * 1024 * 1024 + len('"') - JSON_LINE_CAP
        self.assertIn(f"… {undrawn:,} more characters", more)
        self.screen.picture("collection-json-long-value")
        started = time.time()
        self.screen.start_beats()
        self.mode("table")
        cell = self.screen.wait_text(f'{VIEW} {FIRST_ROW} td[data-column="s"]', lambda t: t.startswith("xxxx"),
                                     "the long value shows no cell", timeout=180)
        print(f"[FIGURE] a 5 MB value: its table drawn in {time.time() - started:.1f} s")
        self.answers_at_once("a 5 MB value in the table")
        self.assertEqual(cell.strip(), "x" * CELL_TEXT_CAP + "…")
        self.screen.picture("collection-table-long-value")

    def test_7_a_document_of_ten_thousand_fields_draws_a_bounded_number_of_columns(self):
        started = time.time()
        self.screen.start_beats()
        self.open_tab("wide", "wide")  # in the JSON view, a new tab's first
        self.screen.wait_text(f'{VIEW} [data-testid="pagination-info"]', lambda t: t == "Documents 1 to 1",
                              "the wide document shows no page", timeout=180)
        print(f"[FIGURE] 10,000 fields: the JSON view drawn in {time.time() - started:.1f} s")
        self.answers_at_once("10,000 fields in the JSON view")
        started = time.time()
        self.screen.start_beats()
        self.mode("table")
        try:
            self.screen.wait_text(f'{VIEW} {FIRST_ROW} td[data-column="f0"]', lambda t: t.strip() == "0",
                                  "the wide document shows no cell", timeout=180)
        except AssertionError:
            self.screen.picture("collection-table-wide-document-failed")
            raise
        print(f"[FIGURE] 10,000 fields: the table drawn in {time.time() - started:.1f} s")
        self.answers_at_once("10,000 fields in the table")
        # the columns in the DOM of the tab a user looks at (an earlier tab's table stays in the page, hidden)
        drawn = self.app.execute(ON_SCREEN + "return __lastLaidOut(arguments[0]).querySelectorAll(arguments[1]).length;",
                                 VIEW, f"{TABLE} thead th[data-column]")
        self.assertEqual(drawn, TABLE_COLUMN_CAP)
        # The rest is named where a user sees it.
        more = self.screen.read(f'{VIEW} [data-testid="more-columns"]')
        self.assertIn(f"{10001 - TABLE_COLUMN_CAP} more columns not shown", more)
        self.screen.picture("collection-table-wide-document")


if __name__ == "__main__":
    unittest.main()
