"""Saved queries, history and query files in the real window: a query saved in one tab
loads in another, twelve saved queries page in as the list scrolls, a history request
slower than ten seconds is cancelled, and a query file saved through the native dialogs
loads back. Read and worked as a user does (screen.Screen)."""
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from connection_world import visible_windows  # noqa: E402
from deep_link_support import focused_window_name  # noqa: E402
from harness import screenshot_on_failure  # noqa: E402
from keyboard import press as press_keys  # noqa: E402
from plumbing_world import control, page  # noqa: E402
from screen import ON_SCREEN, Screen  # noqa: E402
from signed_in_world import open_shared_world  # noqa: E402

EMAIL = "grace@example.com"
PASSWORD = "saved query flows pass"
QUERY = "{n: {$gt: 5}}"
SORT = "{n: -1}"
FOLDER_TITLE = "Choose a folder"

EDITOR_TEXT = """
const views = [...document.querySelectorAll('[data-testid="collection-view"]')].filter((v) => !v.closest('[hidden]'));
const content = views[0] && views[0].querySelector(`[contenteditable="true"][aria-label="${arguments[0]}"]`);
return content ? [...content.querySelectorAll('.cm-line')].map((l) => l.textContent).join('') : null;
"""

# The dialog a user sees: how many entries its list holds (those scrolled out of sight too) and
# the text a user reads in it; null when none is seen.
LIST_STATE = ON_SCREEN + """
const dialog = [...document.querySelectorAll('[role="dialog"]')].pop();
return dialog && !__seen(dialog).problem
  ? {entries: dialog.querySelectorAll('[data-testid="query-list-entry"]').length, text: screenText(dialog)} : null;
"""
VIEW = '[data-testid="collection-view"]'


# How many runs the history holds for the connection arguments[0].
HISTORY_SIZE = """
const done = arguments[arguments.length - 1];
window.__tarnwickTest.mongoServiceClient.getQueryHistory(arguments[0], {limit: 100}).then(
  (h) => done((Array.isArray(h) ? h : (h && h.data) || []).filter((e) => !e._metadata).length), () => done(-1));
"""


class SavedQueryFlows(unittest.TestCase):
    """One signed-in window; the tests run in their numbered order."""

    @classmethod
    def setUpClass(cls):
        cls.world = open_shared_world(EMAIL, PASSWORD)
        cls.app = cls.world.app
        cls.screen = Screen(cls.app)
        cls.connection_id = cls.world.connection_id

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    def tearDown(self):
        screenshot_on_failure(self, self.app)

    def open_tab(self, title):
        page(self.app, """t.stores.useTabsStore.getState().addTab({type: 'collection', title: arguments[1],
            connectionId: arguments[0], database: 'shop', collection: 'items'});""", self.connection_id, title)
        self.assertTrue(wait_until(lambda: self.app.execute(EDITOR_TEXT, "Query") is not None, 60.0, 0.2), "no collection view")

    def click(self, selector, text=None, timeout=60.0):
        """A real click, once no toast lies over the target (a user waits for it to go)."""
        page(self.app, "t.dismissToasts();")
        self.screen.click(selector, text, timeout=timeout)

    def click_button(self, name):
        """A real click on the enabled button named name that a user sees."""
        page(self.app, "t.dismissToasts();")
        self.screen.press(name)

    def menu_item(self, name):
        self.click_button("More")
        self.screen.click('[role="menuitem"]', name, timeout=60, enabled=True)

    def body(self):
        return self.screen.screen_text()

    def wait_text(self, text, timeout=60.0):
        self.screen.shows(text, timeout=timeout)

    def type_editor(self, label, value):
        """Replaces an editor's text with real keys, then Escape for any completion list."""
        self.screen.fill(f'{VIEW} [contenteditable="true"][aria-label="{label}"]', value)
        self.screen.keys("Escape")

    def editors_read(self, query, sort):
        return wait_until(lambda: self.app.execute(EDITOR_TEXT, "Query") == query and self.app.execute(EDITOR_TEXT, "Sort") == sort,
                          60.0, 0.2)

    def close_dialog(self):
        # the dialog layer closes on Escape, a real key
        self.screen.keys("Escape")
        self.assertTrue(wait_until(lambda: self.app.execute(LIST_STATE) is None, 60.0, 0.2), "the dialog stayed")

    def setUp(self):
        if self.app.execute(LIST_STATE) is not None:
            self.close_dialog()

    def new_windows(self, before, title=None):
        """Windows shown since `before`, or only those with the given title."""
        found = []
        for window in sorted(visible_windows() - before):
            name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True).stdout.strip()
            if name and (title is None or name == title):
                found.append(window)
        return found

    def focus_dialog(self, window):
        """Gives a native dialog the X input focus and waits until the focus is in it."""
        name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True).stdout.strip()
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=10)
        self.assertTrue(wait_until(lambda: focused_window_name() == name, 60.0, 0.1),
                        f"the focus stayed in {focused_window_name()!r}, not {name!r}")

    def list_pages_asked(self):
        return [r for r in control(self.backend_port(), "GET", "/__test/requests")
                if r["method"] == "GET" and r["url"].startswith("/api/v1/queries")]

    def settled(self):
        """Returns once the page has drawn two frames and a request it sends after them has arrived."""
        self.app.execute_async("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => "
                               "setTimeout(() => done(null), 0)));")
        page(self.app, "await t.mongoServiceClient.getConnections(); return true;")

    def window_names(self, before):
        return [subprocess.run(["xdotool", "getwindowname", w], capture_output=True, text=True).stdout.strip()
                for w in sorted(visible_windows() - before)]

    def written_elsewhere(self):
        hits = []
        for root in (self.app.workdir, os.path.expanduser("~"), tempfile.gettempdir()):
            for folder, _dirs, names in os.walk(root):
                hits += [os.path.join(folder, n) for n in names if n == "items_query.js"]
        return hits

    def backend_port(self):
        return wait_until(lambda: self.app.execute("return window.__tarnwickTest.mongoServiceClient.cachedPort();"), 60.0, 0.2)

    def test_1_save_a_query_and_load_it_in_another_tab(self):
        self.open_tab("first")
        self.type_editor("Query", QUERY)
        self.type_editor("Sort", SORT)
        self.click_button("Save Query")
        self.screen.fill(self.screen.field("My Query", '[role="dialog"]'), "Big ones")
        self.screen.press("Save", '[role="dialog"]')
        self.wait_text("Current: Big ones")

        self.open_tab("second")
        self.assertTrue(self.editors_read("{}", "{}"))
        self.click_button("Load Query")
        self.click('[role="dialog"] [data-testid="query-list-entry"] strong', "Big ones")
        self.assertTrue(self.editors_read(QUERY, SORT), f"the loaded query reads {self.app.execute(EDITOR_TEXT, 'Query')!r}")
        self.wait_text("Current: Big ones")

    def test_2_twelve_saved_queries_page_in_while_scrolling(self):
        page(self.app, """for (let i = 0; i < 11; i++) await t.mongoServiceClient.makeRequest('/queries',
            {method: 'POST', body: JSON.stringify({name: 'filler ' + i, type: 'query', connection_id: arguments[0], filter: {i}})});""",
             self.connection_id)
        pages_asked = len(self.list_pages_asked())
        self.click_button("Load Query")
        entries = lambda: (self.app.execute(LIST_STATE) or {}).get("entries")  # noqa: E731
        self.assertTrue(wait_until(lambda: entries() == 5, 60.0, 0.2), f"the list never held 5: {self.app.execute(LIST_STATE)}")
        # nothing more loads until the list is scrolled: frames were drawn, and a later request of
        # the page arrived after every page the list asked for
        self.settled()
        self.assertEqual(entries(), 5)
        self.assertEqual(len(self.list_pages_asked()), pages_asked + 1, self.list_pages_asked())
        # the wheel turned over the list a notch at a time, as a person reads down it: the next
        # pages come in as its end comes into sight (a notch's scroll may run on past a page that
        # has just come in, so two pages may arrive between two looks)
        held = [5]

        def turned_to_the_end():
            held.append(entries())
            if held[-1] == 12:
                return True
            self.screen.wheel('[role="dialog"] [role="list"]', "down", 1)
            return False

        self.assertTrue(wait_until(turned_to_the_end, 60.0, 0.3), f"the list never held 12: {held[-1]}")
        self.assertEqual(held, sorted(held), "the list lost entries as it scrolled")
        self.settled()
        # each page asked once
        self.assertEqual(len(self.list_pages_asked()), pages_asked + 3, self.list_pages_asked())
        # the list's last line, once the wheel has brought it into sight
        self.assertTrue(wait_until(lambda: "You've reached the end of your saved queries" in (self.app.execute(LIST_STATE) or {}).get("text", "")
                                   or self.screen.wheel('[role="dialog"] [role="list"]', "down", 1), 60.0, 0.3),
                        "the list never said it had reached its end")
        self.assertEqual(self.app.execute(LIST_STATE)["entries"], 12)
        self.close_dialog()

    def test_3_a_slow_history_request_times_out(self):
        port = self.backend_port()
        control(port, "POST", "/__test/delays", {"method": "GET", "path": "/api/v1/query-history/", "ms": 14000})
        started = time.monotonic()
        self.menu_item("Query History")
        self.wait_text("Request timed out", timeout=60.0)
        self.assertGreaterEqual(time.monotonic() - started, 9.5)
        self.assertIn("Loading history took too long and was cancelled", self.body())
        self.assertIsNone(self.app.execute(LIST_STATE), "the history dialog opened")
        control(port, "DELETE", "/__test/delays")
        page(self.app, "t.dismissToasts();")

    def test_4_history_replays_a_run(self):
        recorded = self.app.execute_async(HISTORY_SIZE, self.connection_id)
        self.click_button("Execute")
        self.assertTrue(wait_until(lambda: self.app.execute_async(HISTORY_SIZE, self.connection_id) > recorded, 60.0, 0.2),
                        "the run never reached the history")
        # the dialog is modal, so the fields are emptied before it opens
        self.type_editor("Query", "{}")
        self.type_editor("Sort", "{}")
        self.menu_item("Query History")
        self.click('[role="dialog"] [data-testid="query-list-entry"]')
        self.assertTrue(self.editors_read(QUERY, SORT), "the history entry did not fill the fields")

    def test_5_save_a_query_file_through_the_native_dialogs_and_load_it_back(self):
        target = os.path.join(os.path.expanduser("~"), "items_query.js")
        if os.path.exists(target):
            os.remove(target)
        before = visible_windows()
        self.menu_item("Save File")
        picker = wait_until(lambda: self.new_windows(before, FOLDER_TITLE), 60.0)
        self.assertTrue(picker, f"no folder picker opened: {self.new_windows(before)}")
        self.focus_dialog(picker[0])
        # The picker opens in the session's private home; its Select button's mnemonic chooses it.
        for keys in ("alt+s", "alt+s", "Return"):
            press_keys(keys)
            if wait_until(lambda: not self.new_windows(before, FOLDER_TITLE), 2.0, 0.2):
                break
        saver = wait_until(lambda: self.new_windows(before), 60.0)
        self.assertTrue(saver, "no save dialog opened")
        self.focus_dialog(saver[0])
        # the suggested name is filled in; Return or the Save button's mnemonic writes it
        for keys in ("Return", "alt+s", "alt+s"):
            press_keys(keys)
            if wait_until(lambda: os.path.exists(target), 2.0, 0.2):
                break
        self.assertTrue(wait_until(lambda: os.path.exists(target), 60.0, 0.2), f"nothing was written; found {self.written_elsewhere()}; windows {self.window_names(before)}; page {self.body()[-400:]!r}")
        self.wait_text("File saved successfully")
        with open(target, encoding="utf-8") as stream:
            self.assertEqual(stream.read(), 'db.getCollection("items").find({n: {$gt: 5}}).sort({n: -1});')

        self.type_editor("Query", "{}")
        self.type_editor("Sort", "{}")
        # Load File's input takes the file (Screen.pick_file: a driven window shows no chooser);
        # the menu entry a user picks is seen first
        self.click_button("More")
        self.screen.pick_file('[data-testid="query-file-input"]', target, '[role="menuitem"]', "Load File", input_scope=VIEW)
        self.screen.keys("Escape")
        self.wait_text("File loaded successfully")
        self.assertTrue(self.editors_read(QUERY, SORT), f"the file loaded as {self.app.execute(EDITOR_TEXT, 'Query')!r}")


if __name__ == "__main__":
    unittest.main()
