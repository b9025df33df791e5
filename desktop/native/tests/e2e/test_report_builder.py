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
from page_actions import SEEN, open_fixture_frame  # noqa: E402
from screen import Screen  # noqa: E402
from signed_in_world import SignedInWorld  # noqa: E402
from webdriver import ELEMENT, WebDriverError  # noqa: E402

KEYS = {"left": "\ue012", "up": "\ue013", "right": "\ue014", "down": "\ue015", "shift": "\ue008"}

PAGES = """
const tabs = [...document.querySelectorAll('[role="tablist"][aria-label="Report pages"] [role="tab"]')];
const row = document.querySelector('.rb-pages__row > span');
return {names: tabs.map((t) => t.textContent), active: (tabs.find((t) => t.getAttribute('aria-selected') === 'true') || {}).textContent || null,
        row: row ? row.textContent : null};
"""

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
        return facts

    def keys(self, *names, hold_shift=False):
        actions = ([{"type": "keyDown", "value": KEYS["shift"]}] if hold_shift else [])
        for name in names:
            actions += [{"type": "keyDown", "value": KEYS[name]}, {"type": "keyUp", "value": KEYS[name]}]
        if hold_shift:
            actions.append({"type": "keyUp", "value": KEYS["shift"]})
        self.app._request("POST", f"/session/{self.app.session_id}/actions",
                          {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})
        self.app._request("DELETE", f"/session/{self.app.session_id}/actions")

    def cell(self):
        return self.app.execute(CELL)

    def cell_becomes(self, expected, message):
        self.assertTrue(wait_until(lambda: self.cell()["cell"] == expected, timeout=60, interval=0.1),
                        f"{message}: {self.cell()['cell']}, not {expected}")

    def press(self, xpath):
        """Clicks the element once a person could: it is shown and nothing covers its centre."""
        element = wait_until(lambda: next((e for e in self.app.find_all(xpath) if self.app.execute(SEEN, {ELEMENT: e})), None),
                             timeout=60, interval=0.2)
        self.assertIsNotNone(element, f"{xpath} is not to be seen")
        self.app.click(element)
        return element

    def pages_become(self, names, active, message):
        facts = wait_until(lambda: (p := self.app.execute(PAGES)) and p["names"] == names and p["active"] == active and p, timeout=60, interval=0.2)
        self.assertTrue(facts, f"{message}: {self.app.execute(PAGES)}")
        return facts

    def test_5_pages_added_renamed_moved_and_deleted(self):
        self.open_fixture()
        self.pages_become(["Overview", "Details"], "Overview", "the fixture report does not start on its first page")
        self.press("//button[.='Add page']")
        facts = self.pages_become(["Overview", "Details", "Page 3"], "Page 3", "Add page did not add and open Page 3")
        self.assertEqual(facts["row"], "Page 3 of 3 · Page 3")

        self.press("//button[.='Rename page']")
        field = self.app.find("//input[@aria-label='Page name']")
        self.app.clear(field)
        self.app.send_keys(field, "summary")
        self.press("//button[.='Done']")
        self.pages_become(["Overview", "Details", "summary"], "summary", "the rename did not reach the tab")

        self.press("//button[.='Move page left']")
        facts = self.pages_become(["Overview", "summary", "Details"], "summary", "the page did not move left")
        self.assertEqual(facts["row"], "Page 2 of 3 · summary")
        self.press("//button[.='Move page left']")
        self.pages_become(["summary", "Overview", "Details"], "summary", "the page did not move to the front")
        self.assertTrue(self.app.execute("return document.evaluate(\"//button[.='Move page left']\", document, null, 9, null).singleNodeValue.disabled"),
                        "the first page can still move left")
        self.press("//button[.='Move page right']")
        self.pages_become(["Overview", "summary", "Details"], "summary", "the page did not move right")

        self.press("//div[contains(@class,'rb-pages__row')]//button[.='Delete page']")
        dialog = wait_until(lambda: self.app.find_all("//div[@role='dialog' and contains(@class,'rb-dialog')]"), timeout=60)
        self.assertTrue(dialog, "deleting a page did not ask")
        asked = self.app.text_of(dialog[0])
        self.assertIn("Delete “summary”?", asked)
        self.assertIn("This will remove the empty page from this draft. The report will not change for others until you save.", asked)
        self.press("//div[@role='dialog' and contains(@class,'rb-dialog')]//button[.='Delete page']")
        # the page before the deleted one is shown
        self.pages_become(["Overview", "Details"], "Overview", "the deleted page is still there, or the page before it is not shown")

        self.press("//button[.='Undo']")
        self.pages_become(["Overview", "summary", "Details"], "summary", "undo did not bring the deleted page back")

    def test_1_drag_by_handle_then_keys(self):
        start = self.open_fixture()
        self.assertFalse(start["undo"], "loading the report added a history step")
        screen = Screen(self.app)  # in the frame: its places are the frame's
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
        self.app.click(self.app.find("//button[.='AI Suggestions']"))
        self.app.click(wait_until(lambda: self.app.find_all("//*[@role='dialog']//button[.='Generate']"), timeout=60)[0])
        wait_until(lambda: self.app.find_all("//li[@aria-label='All rows']"), timeout=60)
        shown = self.app.execute("""const d = document.querySelector('[role="dialog"]');
            return [d.querySelector('b') === null, d.textContent.includes('<b>The first</b> 100 rows.'), [...d.querySelectorAll('li')].map((l) => l.getAttribute('aria-label'))];""")
        self.assertEqual(shown, [True, True, ["Row count", "All rows"]])
        self.app.click(self.app.find("//li[@aria-label='Row count']//button[.='Add']"))
        self.assertTrue(wait_until(lambda: not self.app.find_all("//*[@role='dialog']"), timeout=60), "adding a suggestion left the overlay open")
        self.assertTrue(wait_until(lambda: self.app.execute(count) == before + 1, timeout=60), "the suggested block is not on the page")
        status = self.app.execute("return document.querySelector('[data-testid=\"builder-status\"]').textContent")
        self.assertTrue(status.startswith(f"{before + 1} blocks on this page"), status)

    def test_2_a_page_of_twenty_blocks(self):
        facts = self.open_fixture("count=20")
        ms = wait_until(lambda: self.cell()["ms"], timeout=60, interval=0.3)
        print("[MEASURED] builder page of 20 blocks drawn in ms:", json.dumps(int(ms)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
