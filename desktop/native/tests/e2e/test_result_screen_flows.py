"""What a collection tab shows on the screen, read as a user sees it: the JSON, tree and table
views fill their panel, the table's copy button takes a real click and fills the X clipboard,
a UUID cell shows its text, a column widens under a real drag, row actions keep a column of
their own, the header stays in view while the rows scroll, the view select names the view shown,
and many tabs keep their titles apart in a strip that scrolls."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import wait_until  # noqa: E402
from mongo_driver import seeding  # noqa: E402
from page_actions import CHOOSE_VIEW  # noqa: E402
from plumbing_world import page  # noqa: E402
from screen import Screen  # noqa: E402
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
"""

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

    def open_tab(self, title="items"):
        page(self.app, """t.stores.useTabsStore.getState().addTab({type: 'collection', title: arguments[1],
            connectionId: arguments[0], database: 'shop', collection: 'items'});""", self.world.connection_id, title)

    def mode(self, name):
        self.assertTrue(self.app.execute(CHOOSE_VIEW, name), "no View mode choice")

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


if __name__ == "__main__":
    unittest.main()
