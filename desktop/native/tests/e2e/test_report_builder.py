"""Report builder in the real window: the test build's builder fixture page,
a block dragged by its handle strip (one history step), arrow keys moving it,
Shift+arrows resizing it, arrows in a focused field moving only the caret,
pages added, renamed, moved and deleted (and the delete undone),
the time to draw a page of twenty blocks, and a picture of the page in each theme."""
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import screenshot_on_failure, wait_until  # noqa: E402
from page_actions import open_fixture_frame  # noqa: E402
from screen import ON_SCREEN, Screen  # noqa: E402
from signed_in_world import SignedInWorld  # noqa: E402
from webdriver import ELEMENT, WebDriverError  # noqa: E402

# The page tabs a user sees (their names, the chosen one) and the pages row's text.
PAGES = ON_SCREEN + """
const tabs = [...document.querySelectorAll('[role="tablist"][aria-label="Report pages"] [role="tab"]')].filter((t) => !__seen(t).problem);
const row = document.querySelector('.rb-pages__row > span');
return {names: tabs.map((t) => seenText(t).trim()), active: seenText(tabs.find((t) => t.getAttribute('aria-selected') === 'true') || null).trim() || null,
        row: seenText(row).trim() || null};
"""
DIALOG = 'div.rb-dialog[role="dialog"]'

CELL = """
const cell = document.querySelector('[data-testid^="grid-cell-"]');
return cell ? {id: cell.dataset.testid.slice(10), cell: cell.dataset.cell, ms: document.body.dataset.builderRenderedMs || null,
               undo: !document.evaluate("//button[.='Undo']", document, null, 9, null).singleNodeValue.disabled,
               dragging: document.querySelector('[data-testid="grid-size-badge"]') !== null} : null;
"""

# Records the pointer events the page takes (kind, x, y, target's class), for a failed drag's message.
WATCH_POINTER = """
window.__pointerSeen = [];
for (const kind of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel'])
  document.addEventListener(kind, (e) => window.__pointerSeen.push([kind, e.clientX, e.clientY, String(e.target.className)]), true);
return null;
"""


class ReportBuilderFlows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world = SignedInWorld("builder@example.com", "report builder pass word")
        cls.app = cls.world.app

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    def tearDown(self):
        screenshot_on_failure(self, self.app)
        self.app.switch_to_parent()

    def open_fixture(self, query=""):
        open_fixture_frame(self.app, "builder-fixture", f"app://reports/reports/builder.html?{query}")

        def drawn():
            try:
                return self.app.execute(CELL)
            except WebDriverError:
                return None
        facts = wait_until(drawn, timeout=60, interval=0.3)
        self.assertIsNotNone(facts, "the builder fixture never drew a block")
        self.screen = Screen(self.app)  # in the frame: its places are the frame's
        return facts

    def keys(self, *names, hold_shift=False):
        """Real arrow keys ("left", "down"), Shift held with hold_shift."""
        self.screen.keys(*((("shift+" if hold_shift else "") + name.capitalize()) for name in names))

    def cell(self):
        return self.app.execute(CELL)

    def cell_becomes(self, expected, message):
        self.assertTrue(wait_until(lambda: self.cell()["cell"] == expected, timeout=60, interval=0.1),
                        f"{message}: {self.cell()['cell']}, not {expected}")

    def press(self, name, scope=None):
        """A real click on the enabled button named name, once a person could: it is shown and nothing covers it."""
        self.screen.press(name, scope)

    def pages_become(self, names, active, message):
        facts = wait_until(lambda: (p := self.app.execute(PAGES)) and p["names"] == names and p["active"] == active and p, timeout=60, interval=0.2)
        self.assertTrue(facts, f"{message}: {self.app.execute(PAGES)}")
        return facts

    def test_5_pages_added_renamed_moved_and_deleted(self):
        self.open_fixture()
        self.pages_become(["Overview", "Details"], "Overview", "the fixture report does not start on its first page")
        self.press("Add page")
        facts = self.pages_become(["Overview", "Details", "Page 3"], "Page 3", "Add page did not add and open Page 3")
        self.assertEqual(facts["row"], "Page 3 of 3 · Page 3")

        # The row is drawn anew as Page 3 opens; a click the engine took while it was redrawn opens
        # nothing, and a person then clicks again, as the flow does.
        name_field = "return !!document.querySelector('input[aria-label=\"Page name\"]');"
        for _ in range(3):
            self.press("Rename page")
            if wait_until(lambda: self.app.execute(name_field), timeout=20, interval=0.2):
                break
        self.screen.fill('input[aria-label="Page name"]', "summary")
        self.press("Done")
        self.pages_become(["Overview", "Details", "summary"], "summary", "the rename did not reach the tab")

        self.press("Move page left")
        facts = self.pages_become(["Overview", "summary", "Details"], "summary", "the page did not move left")
        self.assertEqual(facts["row"], "Page 2 of 3 · summary")
        self.press("Move page left")
        self.pages_become(["summary", "Overview", "Details"], "summary", "the page did not move to the front")
        screen = self.screen
        screen.seen("button", "Move page left")
        self.assertIn("problem", screen.locate("button", "Move page left", enabled=True), "the first page can still move left")
        self.press("Move page right")
        self.pages_become(["Overview", "summary", "Details"], "summary", "the page did not move right")

        self.press("Delete page", ".rb-pages__row")
        asked = screen.read(DIALOG, timeout=60)
        self.assertIn("Delete “summary”?", asked)
        self.assertIn("This will remove the empty page from this draft. The report will not change for others until you save.", asked)
        self.press("Delete page", DIALOG)
        # the page before the deleted one is shown
        self.pages_become(["Overview", "Details"], "Overview", "the deleted page is still there, or the page before it is not shown")

        self.press("Undo")
        self.pages_become(["Overview", "summary", "Details"], "summary", "undo did not bring the deleted page back")

    def test_1_drag_by_handle_then_keys(self):
        start = self.open_fixture()
        self.assertFalse(start["undo"], "loading the report added a history step")
        screen = self.screen
        step = self.app.execute("return arguments[0].getBoundingClientRect().width / 12", {ELEMENT: self.app.find("//div[@data-testid='report-grid-canvas']")})
        handle = f'[data-testid="grid-cell-{start["id"]}"] .block-drag-handle'
        x0, y, w, h = map(int, start["cell"].split(","))
        # A real press, moves at a hand's pace and a release: a bit over two columns to the right.
        self.app.execute(WATCH_POINTER)
        screen.drag(handle, int(step * 2.2), 0)
        # The drop is one history step, taken once the page has seen the release.
        dragged = wait_until(lambda: (c := self.cell()) and c["undo"] and not c["dragging"] and c, timeout=60, interval=0.2)
        self.assertTrue(dragged, f"the drag did not move the block: {self.cell()}; the page saw {self.app.execute('return window.__pointerSeen;')}")
        self.assertEqual(dragged["cell"], f"{x0 + 2},{y},{w},{h}")
        x = x0 + 2
        # One drag is one history step: one undo brings the start back.
        screen.click("button", text="Undo")
        self.cell_becomes(start["cell"], "one undo did not bring the start back")
        screen.click("button", text="Redo")
        self.cell_becomes(dragged["cell"], "redo did not bring the drop back")

        screen.click(handle)
        self.keys("left")
        self.cell_becomes(f"{x - 1},{y},{w},{h}", "the left arrow did not move the block")
        self.keys("down", hold_shift=True)
        self.cell_becomes(f"{x - 1},{y},{w},{h + 1}", "Shift and the down arrow did not make the block taller")

        # Arrows in a focused field move the caret, not the block.
        screen.click("button", text="Rename page")
        # the field comes with the page's next render after the click
        screen.seen('input[aria-label="Page name"]')
        field = self.app.find("//input[@aria-label='Page name']")
        before = self.cell()["cell"]
        self.keys("left", "left")
        # the caret has moved: the page has taken both keys
        caret = wait_until(lambda: self.app.execute("return arguments[0].selectionStart", {ELEMENT: field}) == len("Overview") - 2,
                           timeout=60, interval=0.1)
        self.assertTrue(caret, f"the caret is at {self.app.execute('return arguments[0].selectionStart', {ELEMENT: field})}")
        self.assertEqual(self.cell()["cell"], before)

    def test_3_a_page_of_blocks_in_each_theme(self):
        for theme in ("light", "dark"):
            with self.subTest(theme=theme):
                self.open_fixture(f"theme={theme}")
                self.assertIn(theme, self.app.execute("return document.documentElement.className"))
                # A title too long for its header ends in an ellipsis and keeps the whole title as its tooltip.
                cut = self.app.execute("""const e = document.querySelector('[data-testid="grid-cell-bar"] input[aria-label="Block title"]');
                    return [e.scrollWidth > e.clientWidth, getComputedStyle(e).textOverflow, e.title === e.value];""")
                self.assertEqual(cut, [True, "ellipsis", True])
                self.app.switch_to_parent()
                folder = os.environ.get("TARNWICK_E2E_SCREENSHOTS", os.path.join(tempfile.gettempdir(), "tarnwick-e2e-screenshots"))
                os.makedirs(folder, exist_ok=True)
                path = os.path.join(folder, f"report-builder-{theme}.png")
                self.app.screenshot(path)
                print(f"[MEASURED] screenshot: {path}")

    def test_4_a_suggestion_added_from_the_overlay(self):
        self.open_fixture()
        count = """return document.querySelectorAll('[data-testid^="grid-cell-"]').length"""
        before = self.app.execute(count)
        screen = self.screen
        screen.press("AI Suggestions")
        screen.press("Generate", '[role="dialog"]')
        screen.seen('[role="dialog"] li[aria-label="All rows"]', timeout=60)
        # the suggestion's Markdown-like text reads as plain text, no element made of it
        screen.shows("<b>The first</b> 100 rows.", '[role="dialog"]')
        shown = self.app.execute("""const d = document.querySelector('[role="dialog"]');
            return [d.querySelector('b') === null, [...d.querySelectorAll('li')].map((l) => l.getAttribute('aria-label'))];""")
        self.assertEqual(shown, [True, ["Row count", "All rows"]])
        screen.press("Add", '[role="dialog"] li[aria-label="Row count"]')
        self.assertTrue(wait_until(lambda: not self.app.find_all("//*[@role='dialog']"), timeout=60), "adding a suggestion left the overlay open")
        self.assertTrue(wait_until(lambda: self.app.execute(count) == before + 1, timeout=60), "the suggested block is not on the page")
        status = screen.read('[data-testid="builder-status"]')
        self.assertTrue(status.startswith(f"{before + 1} blocks on this page"), status)

    def test_2_a_page_of_twenty_blocks(self):
        facts = self.open_fixture("count=20")
        ms = wait_until(lambda: self.cell()["ms"], timeout=60, interval=0.3)
        print("[MEASURED] builder page of 20 blocks drawn in ms:", json.dumps(int(ms)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
