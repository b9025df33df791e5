"""The report workspace in the real window: the Reports tab lists the user's
seeded reports under "My Reports", opens one, edits a block title, asks before
leaving or switching with unsaved changes, saves to the cloud stand-in, and
deletes another report; closing the Reports tab with unsaved edits asks too; a text block's
Markdown is written with real clicks and keys in its editor and saved; and blocks saved free
are moved by their strip, restacked and locked to the grid with the real mouse."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import screenshot_on_failure, wait_until  # noqa: E402
from connection_world import MARK  # noqa: E402
from plumbing_world import page  # noqa: E402
from screen import ON_SCREEN, Screen  # noqa: E402
from signed_in_world import SignedInWorld  # noqa: E402
from webdriver import ELEMENT, WebDriverError  # noqa: E402

EMAIL = "workspace@example.com"
PASSWORD = "report workspace pass word"
FRAME = "//iframe[starts-with(@src, 'app://reports/')]"
REPORTS_TAB = "//div[@role='tab'][.//span[normalize-space()='Reports']]"
BACK = {"x": 40, "y": 40, "w": 320, "h": 200}
FRONT = {"x": 200, "y": 120, "w": 320, "h": 200}
LAYOUT = {"v": 2, "mode": "grid", "cols": 12, "rowHeight": 32, "blocks": [], "pages": [{"id": "page-1", "name": "Overview"}]}

# What a user sees in the report frame: headings, the rows' buttons (by their names), the open
# dialog's text, the title inputs, the address, status lines and the Refresh Data buttons
# (ON_SCREEN: only what is drawn where a user sees it).
VIEW = ON_SCREEN + """
const drawn = (selector, root = document) => [...root.querySelectorAll(selector)].filter(__drawn);
const texts = (selector) => drawn(selector).map((e) => (e.getAttribute("aria-label") || e.innerText || "").trim());
const dialog = drawn('[role="dialog"], [role="alertdialog"]')[0];
return {
  headings: texts("h1, h2, h3"),
  rows: texts('[aria-label^="Open "]'),
  titles: drawn('input[aria-label="Block title"]').map((i) => i.value),
  dialog: dialog ? screenText(dialog) : null,
  address: location.pathname + location.search,
  status: texts('[role="status"], [role="alert"]'),
  panel: drawn('[data-testid="data-source-attachment-panel"]').length > 0,
  refresh: drawn("button").filter((b) => b.innerText.trim() === "Refresh Data").map((b) => ({disabled: b.disabled, title: b.title})),
};
"""

SAVE_DONE = ON_SCREEN + "return [...document.querySelectorAll('button.rb-save')].some((b) => !b.disabled && seenText(b).trim() === 'Save Report');"
DIALOGS = '[role="dialog"], [role="alertdialog"]'

# Points just inside the edges and corners of the field arguments[0] where elementFromPoint finds
# something else, or that lie outside the block arguments[1].
FIELD_COVERS = """
const [field, block] = arguments;
if (!document.querySelector(field) || !document.querySelector(block)) return ['the field is not open yet'];
const box = document.querySelector(field).getBoundingClientRect(), cell = document.querySelector(block).getBoundingClientRect();
const wrong = [];
for (const fy of [0, 0.5, 1]) for (const fx of [0, 0.5, 1]) {
  const x = box.left + 2 + (box.width - 4) * fx, y = box.top + 2 + (box.height - 4) * fy;
  const hit = document.elementFromPoint(x, y);
  const inside = x >= cell.left && x <= cell.right && y >= cell.top && y <= cell.bottom;
  if (!inside || hit !== document.querySelector(field))
    wrong.push([Math.round(x), Math.round(y), inside ? (hit ? hit.className || hit.tagName : null) : 'outside the block']);
}
return wrong;
"""


def listed(state):
    """The list is shown: its heading carries the count after the title."""
    return any(heading.startswith("My Reports") for heading in state["headings"])

# From the next press of the row's button (arguments[0], a real click), the milliseconds until the
# given number of block titles is drawn: window.__timeToDraw (null until then, -1 after 25 s).
TIME_TO_DRAW = """
const [name, count] = arguments;
window.__timeToDraw = null;
document.addEventListener("pointerdown", (event) => {
  const button = event.target.closest && event.target.closest("button");
  if (!button || button.getAttribute("aria-label") !== name) return;
  const started = performance.now();
  const check = () => {
    if (document.querySelectorAll('input[aria-label="Block title"]').length >= count) {
      requestAnimationFrame(() => { window.__timeToDraw = Math.round(performance.now() - started); });
      return;
    }
    if (performance.now() - started > 25000) { window.__timeToDraw = -1; return; }
    requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
}, {capture: true, once: true});
return null;
"""


class ReportWorkspaceFlows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world = SignedInWorld(EMAIL, PASSWORD)
        cls.app = cls.world.app
        cls.token, cls.org = cls.sign_in()
        cls.kept = cls.seed("Quarterly numbers", [{"id": "t1", "page_id": "page-1", "type": "text", "title": "Intro",
                                                   "formatting": {"content": "Sales went up."}}])
        cls.other = cls.seed("Second look", [])
        cls.doomed = cls.seed("Old draft", [])
        cls.closing = cls.seed("Close me", [{"id": "c1", "page_id": "page-1", "type": "text", "title": "Draft",
                                              "formatting": {"content": "Not saved yet."}}])
        cls.notes = cls.seed("Notes", [{"id": "n1", "page_id": "page-1", "type": "text", "title": "Notes", "description": "Old note."}],
                             # the size a new text block gets
                             dict(LAYOUT, blocks=[{"i": "n1", "x": 0, "y": 0, "w": 12, "h": 4, "minW": 3, "minH": 2}]))
        # Two blocks saved free, overlapping: the one stacked higher is drawn over the other, and
        # at equal heights the later one in the layout is. "front" comes first, so one step
        # backward is enough to draw it behind.
        cls.free = cls.seed("Free blocks", [{"id": block, "page_id": "page-1", "type": "text", "title": title,
                                             "formatting": {"content": f"{title} paragraph."}}
                                            for block, title in (("back", "Behind"), ("front", "In front"))],
                            dict(LAYOUT, blocks=[{"i": "front", "x": 0, "y": 0, "w": 6, "h": 6, "mode": "free", "freePos": {**FRONT, "z": 1}},
                             {"i": "back", "x": 0, "y": 0, "w": 6, "h": 6, "mode": "free", "freePos": {**BACK, "z": 0}}]))
        cls.big = cls.seed("Twenty blocks", [{"id": f"b{i}", "page_id": "page-1", "type": "text", "title": f"Block {i}",
                                               "formatting": {"content": f"Paragraph {i}"}} for i in range(20)])

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    @classmethod
    def http(cls, method, path, body=None, token=None, org=None):
        return cls.world.cloud.api(method, path, body, token, org)

    @classmethod
    def sign_in(cls):
        status, login = cls.http("POST", "/auth/login", {"email": EMAIL, "password": PASSWORD})
        assert status == 200, login
        token = login["data"]["token"]
        _, me = cls.http("GET", "/users/me", token=token)
        return token, me["data"]["organizations"]["owned"][0]["orgId"]

    @classmethod
    def seed(cls, name, blocks, layout=LAYOUT):
        status, created = cls.http("POST", "/reports/blank", {"name": name}, cls.token, cls.org)
        assert status == 200, created
        report_id = created["data"]["id"]
        status, saved = cls.http("PUT", f"/reports/{report_id}/configuration",
                                 {"visualizations": blocks, "canvas_layout": layout}, cls.token, cls.org)
        assert status == 200, saved
        return report_id

    def stored(self, report_id):
        return self.http("GET", f"/reports/{report_id}", token=self.token, org=self.org)

    def tearDown(self):
        screenshot_on_failure(self, self.app)
        self.app.switch_to_parent()

    def enter_frame(self):
        self.app.switch_to_parent()
        element = wait_until(lambda: self.app.find_all(FRAME), timeout=60)[0]
        self.app._request("POST", f"/session/{self.app.session_id}/frame", {"id": {ELEMENT: element}})
        # the frame's own page: its (0, 0) lies elsewhere on the screen than the window's
        self.screen = Screen(self.app)

    def view(self, predicate, what, timeout=60.0):
        seen = {}

        def check():
            try:
                state = self.app.execute(VIEW)
            except WebDriverError:
                return False  # the frame moved on while the script ran
            seen.update(state or {})
            return bool(state) and predicate(state)

        if not wait_until(check, timeout, 0.3):
            self.fail(f"{what}; the frame showed {json.dumps(seen)[:1500]}")
        return seen

    def press(self, name, in_dialog=False):
        """A real click on the enabled button a user sees named name (in the open dialog when asked)."""
        self.screen.press(name, DIALOGS if in_dialog else None)

    def type_into_title(self, text):
        """Types after the text of the only block title field with real keys; the editor may still be
        settling (a busy machine re-renders the block after it opens): type once the field has the focus."""
        field = 'input[aria-label="Block title"]'
        before = self.app.execute("return document.querySelector(arguments[0]).value;", field)
        self.screen.click_into(field)
        self.screen.keys("End")
        self.screen.type_text(text)
        self.screen.wait_value(field, before + text)

    def close_reports_tab(self):
        """A real click on the Reports tab's close button, in the window's own page."""
        self.app.switch_to_parent()
        self.screen = Screen(self.app)
        close = self.app.find(REPORTS_TAB + "//button[@aria-label='Close tab']")
        self.screen.click(self.app.execute(MARK, {ELEMENT: close}))

    def test_1_list_open_edit_guard_save_and_delete(self):
        page(self.app, "t.openReportsTab(); return null;")
        self.enter_frame()
        shown = self.view(lambda s: listed(s) and "Open Old draft" in s["rows"],
                          "the list never showed the seeded reports")
        self.assertIn("Open Quarterly numbers", shown["rows"])
        self.assertIn("Open Second look", shown["rows"])

        self.press("Open Quarterly numbers")
        opened = self.view(lambda s: s["titles"] == ["Intro"] and s["panel"], "the report never opened in the editor")
        self.assertEqual(opened["address"], f"/?reportId={self.kept}&fromList=true")
        # No stored query context: Refresh Data says why it cannot run.
        self.assertEqual(opened["refresh"], [{"disabled": True, "title": "This report was generated before query context was stored. "
                                                                            "Re-generate it once to enable refresh."}])

        self.type_into_title(", revised")
        self.view(lambda s: s["titles"] == ["Intro, revised"], "the title never took the edit")

        # Leaving with unsaved changes asks; "Keep editing" stays.
        self.press("Home")
        asked = self.view(lambda s: s["dialog"] and "Discard unsaved changes?" in s["dialog"], "leaving never asked")
        self.assertIn("Leaving now will discard them.", asked["dialog"])
        self.press("Keep editing", in_dialog=True)
        self.view(lambda s: s["dialog"] is None and s["titles"] == ["Intro, revised"], "keep editing did not stay")

        # Switching by the address asks too; "Keep editing" puts the address back.
        self.app.execute("history.pushState(null, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate')); return null;",
                         f"/?reportId={self.other}")
        asked = self.view(lambda s: s["dialog"] and "Opening another report will discard them." in s["dialog"],
                          "switching never asked")
        self.press("Keep editing", in_dialog=True)
        stayed = self.view(lambda s: s["dialog"] is None and s["titles"] == ["Intro, revised"], "the report did not stay")
        self.assertEqual(stayed["address"], f"/?reportId={self.kept}&fromList=true")

        self.press("Save Report")
        self.assertTrue(wait_until(lambda: self.stored(self.kept)[1]["data"]["visualizations"][0]["title"] == "Intro, revised",
                                   60, 0.3), "the cloud stand-in never held the new title")
        # Leave once the button is back from "Saving…", as a person would: the stand-in holds
        # the new title before the page has taken its answer.
        self.assertTrue(wait_until(lambda: self.app.execute(SAVE_DONE), 60, 0.2), "the save never ended on the page")
        saved = self.stored(self.kept)[1]["data"]["visualizations"][0]
        self.assertEqual(saved["type"], "text")
        self.assertEqual(saved["formatting"], {"content": "Sales went up."})

        # Saved: leaving asks nothing and returns to the list.
        self.press("Home")
        back = self.view(lambda s: listed(s) and "Open Old draft" in s["rows"], "home never showed the list")
        self.assertIsNone(back["dialog"])
        self.assertEqual(back["address"], "/")

        self.press("Delete Old draft")
        self.view(lambda s: s["dialog"] and "Old draft" in s["dialog"], "delete never asked")
        self.press("Delete", in_dialog=True)
        after = self.view(lambda s: "Open Old draft" not in s["rows"] and "Open Quarterly numbers" in s["rows"],
                          "the deleted report stayed listed")
        self.assertIn("Open Second look", after["rows"])
        self.assertEqual(self.stored(self.doomed)[0], 404)

    def test_5_blocks_saved_free_moved_restacked_and_locked_to_the_grid(self):
        page(self.app, "t.openReportsTab(); return null;")
        self.enter_frame()
        # An earlier flow may have left a saved report open: Home goes back to the list.
        if not listed(self.view(lambda s: listed(s) or s["panel"], "the frame showed neither the list nor a report")):
            self.press("Home")
        self.view(lambda s: listed(s) and "Open Free blocks" in s["rows"], "the list never showed the free report")
        screen = self.screen
        screen.click("button", "Open Free blocks")
        self.view(lambda s: sorted(s["titles"]) == ["Behind", "In front"] and s["dialog"] is None, "the free blocks never opened")
        self.assertEqual(self.on_top(), "front", "the block stacked higher is not drawn over the other")
        # the canvas (and the page around it) makes room for the free boxes, which take none of their own
        room = self.app.execute("""const canvas = document.querySelector('[data-testid="report-grid-canvas"]').getBoundingClientRect();
            return [...document.querySelectorAll('[data-testid^="free-block-"]')].map((e) => canvas.bottom - e.getBoundingClientRect().bottom);""")
        self.assertTrue(room and min(room) >= 0, f"a free block reaches below the canvas by {room}")

        # A drag by the Free strip: pressed, moved in a person's small steps, released.
        start = self.box("back")
        screen.drag('[data-testid="free-block-back"] .rb-free-block__strip > span:first-child', 60, 40, "Free")
        seen = []
        # the box once the page has taken the release: away from the start and the same twice running
        moved = wait_until(lambda: (seen.append(self.box("back")) or (seen[-1] != start and seen[-2:] == [seen[-1]] * 2))
                           and seen[-1], 60, 0.3)
        self.assertTrue(moved, "the drag did not move the free block")
        # snapping may pull the box up to 8 px onto another box's edge
        self.assertAlmostEqual(moved["x"] - start["x"], 60, delta=8)
        self.assertAlmostEqual(moved["y"] - start["y"], 40, delta=8)
        self.assertEqual(self.on_top(), "front", "moving the block changed the stacking")

        strip = '[data-testid="free-block-{}"] .rb-free-block__strip button'
        screen.click(strip.format("front"), "Send backward")
        self.assertTrue(wait_until(lambda: self.on_top() == "back", 60, 0.2), "Send backward left the block in front")
        screen.click(strip.format("front"), "Bring forward")
        self.assertTrue(wait_until(lambda: self.on_top() == "front", 60, 0.2), "Bring forward did not draw the block in front again")
        screen.click("button", "Save Report")
        placed = wait_until(lambda: (p := self.placements()) and p["back"].get("freePos", {}).get("x") == moved["x"] and p, 60, 0.3)
        self.assertTrue(placed, f"the cloud stand-in never held the moved box: {self.placements()}")
        self.assertEqual(placed["back"]["mode"], "free")
        self.assertEqual(placed["back"]["freePos"], {**moved, "z": 0})
        self.assertEqual(placed["front"]["freePos"], {**FRONT, "z": 1})

        screen.click(strip.format("back"), "Lock to grid")
        # the grid cell lies under the free block still in front: its handle strip shows above it
        self.assertTrue(wait_until(lambda: screen.locate('[data-testid="grid-cell-back"] .block-drag-handle').get("box"), 60, 0.2),
                        "Lock to grid did not put the block on the grid")
        self.assertFalse(self.app.find_all("//*[@data-testid='free-block-back']"), "the locked block is still drawn free")
        screen.click("button", "Save Report")
        locked = wait_until(lambda: (p := self.placements()) and p["back"].get("mode") == "grid" and p, 60, 0.3)
        self.assertTrue(locked, f"the cloud stand-in never held the block on the grid: {self.placements()}")
        self.assertNotIn("freePos", locked["back"])
        cell = [locked["back"][k] for k in ("x", "y", "w", "h")]
        self.assertTrue(all(isinstance(n, int) for n in cell) and cell[2] >= 1 and cell[3] >= 1 and cell[0] + cell[2] <= 12, cell)
        self.assertEqual(self.app.execute("return document.querySelector('[data-testid=\"grid-cell-back\"]').dataset.cell"),
                         ",".join(map(str, cell)))
        self.assertEqual(locked["front"]["freePos"], {**FRONT, "z": 1})
        # saved, the editor still shows the block on the grid and the other one free
        screen.seen('[data-testid="grid-cell-back"] .block-drag-handle')
        screen.seen('[data-testid="free-block-front"] .rb-free-block__strip > span:first-child', "Free")
        print(f"[MEASURED] screenshot: {screen.picture('report-free-blocks-locked')}")

    def box(self, block):
        """The free block's box as its style places it on the canvas."""
        return self.app.execute("""const e = document.querySelector(`[data-testid="free-block-${arguments[0]}"]`);
            return e ? {x: parseFloat(e.style.left), y: parseFloat(e.style.top), w: parseFloat(e.style.width), h: parseFloat(e.style.height)} : null;""",
                                block)

    def on_top(self):
        """Which free block elementFromPoint finds in the middle of the two boxes' overlap, below both strips."""
        return self.app.execute("""
            const [a, b] = ['back', 'front'].map((id) => document.querySelector(`[data-testid="free-block-${id}"]`));
            if (!a || !b) return null;
            const [p, q] = [a, b].map((e) => e.getBoundingClientRect());
            const strips = Math.max(...[a, b].map((e) => e.querySelector('.rb-free-block__strip').getBoundingClientRect().bottom));
            const top = Math.max(p.top, q.top, strips), bottom = Math.min(p.bottom, q.bottom);
            const left = Math.max(p.left, q.left), right = Math.min(p.right, q.right);
            if (right - left < 4 || bottom - top < 4) return 'no overlap';
            const hit = document.elementFromPoint((left + right) / 2, (top + bottom) / 2);
            const block = hit && hit.closest('[data-testid^="free-block-"]');
            return block ? block.dataset.testid.slice(11) : null;""")

    def placements(self):
        """The saved page layout's placements of the free report, by block id."""
        layout = self.stored(self.free)[1]["data"]["canvas_layout"]
        return {p["i"]: p for p in layout.get("blocks", [])}

    def test_2_time_to_draw_a_saved_report_of_twenty_blocks(self):
        page(self.app, "t.openReportsTab(); return null;")
        self.enter_frame()
        self.view(lambda s: listed(s) and "Open Twenty blocks" in s["rows"], "the list never showed the big report")
        self.app.execute(TIME_TO_DRAW, "Open Twenty blocks", 20)
        self.press("Open Twenty blocks")
        ms = wait_until(lambda: self.app.execute("return window.__timeToDraw;"), 60, 0.1)
        self.assertNotEqual(ms, -1, "the twenty blocks were not drawn in 25 s")
        print("[MEASURED] workspace: opening a saved report of 20 blocks to the last block drawn:", json.dumps({"ms": ms}))
        self.assertIsInstance(ms, (int, float))

    def test_3_closing_the_reports_tab_with_unsaved_edits_asks(self):
        page(self.app, "t.openReportsTab(); return null;")
        self.enter_frame()
        # Whatever the frame shows (the list or a saved report), the address opens this report.
        self.app.execute("history.pushState(null, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate')); return null;",
                         f"/?reportId={self.closing}")
        self.view(lambda s: s["titles"] == ["Draft"] and s["dialog"] is None, "the report never opened")
        self.type_into_title(", edited")
        self.view(lambda s: s["titles"] == ["Draft, edited"], "the title never took the edit")

        def parent_dialog():
            """What a user reads in the window's dialog (None when none is seen)."""
            return self.app.execute(ON_SCREEN + "const d = document.querySelector('[role=\"dialog\"]');"
                                    " return d && __drawn(d) ? screenText(d) : null;")

        self.close_reports_tab()
        self.assertTrue(wait_until(lambda: "Discard unsaved changes?" in (parent_dialog() or ""), 60, 0.2),
                        f"closing never asked; the page showed {parent_dialog()!r}")
        self.assertIn("Your changes to this report have not been saved. Leaving now will discard them.", parent_dialog())
        self.press("Keep editing", in_dialog=True)
        self.assertTrue(wait_until(lambda: parent_dialog() is None, 60, 0.2), "the question stayed open")
        self.assertEqual(len(self.app.find_all(REPORTS_TAB)), 1, "keep editing closed the tab")
        self.enter_frame()
        self.view(lambda s: s["titles"] == ["Draft, edited"] and s["dialog"] is None, "keep editing lost the edit")

        self.close_reports_tab()
        self.assertTrue(wait_until(lambda: "Discard unsaved changes?" in (parent_dialog() or ""), 60, 0.2), "closing again never asked")
        self.press("Discard changes", in_dialog=True)
        self.assertTrue(wait_until(lambda: not self.app.find_all(REPORTS_TAB) and not self.app.find_all(FRAME), 60, 0.2),
                        "discard changes left the tab open")
        self.assertIsNone(parent_dialog())
        self.assertEqual(self.stored(self.closing)[1]["data"]["visualizations"][0]["title"], "Draft")

    def test_4_a_text_block_is_written_in_its_editor_with_real_keys_and_saved(self):
        page(self.app, "t.openReportsTab(); return null;")
        self.enter_frame()
        self.view(lambda s: listed(s) and "Open Notes" in s["rows"], "the list never showed the notes report")
        self.press("Open Notes")
        self.view(lambda s: s["titles"] == ["Notes"] and s["dialog"] is None, "the report never opened")
        screen = self.screen
        block = '[data-testid="grid-cell-n1"]'
        self.assertEqual(screen.read(".rb-markdown", scope=block).strip(), "Old note.")
        screen.hover(block)  # the block's actions show under the pointer
        screen.click("button", "Settings", scope=block)
        editor = 'textarea[aria-label="Markdown Editor"]'
        # The editor fits inside the block: every part of the field is the field's to click (no
        # resize handle over its edges, nothing of it below the block's bottom).
        covers = lambda: self.app.execute(FIELD_COVERS, editor, block)  # noqa: E731
        self.assertTrue(wait_until(lambda: covers() == [], 15, 0.2), f"parts of the Markdown field are covered: {covers()}")
        screen.click(editor, scope=block)
        self.assertTrue(wait_until(lambda: self.app.execute("return document.activeElement.matches(arguments[0]);", editor), 15, 0.1),
                        "the click did not put the caret in the Markdown field")
        screen.keys("ctrl+a", "BackSpace")
        screen.type_text("# Q3 *Outlook*: Up!")
        typed = lambda: self.app.execute("return document.querySelector(arguments[0]).value;", editor)  # noqa: E731
        self.assertTrue(wait_until(lambda: typed() == "# Q3 *Outlook*: Up!", 30, 0.2), f"the field holds {typed()!r}")
        screen.picture("report-text-block-editor")
        # Its save button is seen inside the block's box, not below it.
        save = screen.seen("button", "Save Content", scope=block)
        cell = screen.seen(block)["box"]
        self.assertLessEqual(save["box"]["top"] + save["box"]["height"], cell["top"] + cell["height"] + 0.5,
                             f"Save Content lies below the block: {save['box']} in {cell}")
        screen.click("button", "Save Content", scope=block)
        shown = screen.wait_text(".rb-markdown", lambda text: "Q3 Outlook: Up!" in text, "the block never showed the saved text",
                                 scope=block)
        self.assertEqual(shown.strip(), "Q3 Outlook: Up!")
        self.assertEqual(self.app.execute("return document.querySelector(arguments[0] + ' .rb-markdown h1 em')?.textContent;", block),
                         "Outlook")

        self.press("Save Report")
        self.assertTrue(wait_until(lambda: self.stored(self.notes)[1]["data"]["visualizations"][0].get("description")
                                   == "# Q3 *Outlook*: Up!", 60, 0.3),
                        f"the cloud stand-in never held the text: {self.stored(self.notes)[1]['data']['visualizations']}")
        self.assertTrue(wait_until(lambda: self.app.execute(SAVE_DONE), 60, 0.2), "the save never ended on the page")


if __name__ == "__main__":
    unittest.main(verbosity=2)
