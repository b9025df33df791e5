"""Saved queries, history and query files in the real window: a query saved in one tab
loads in another, twelve saved queries page in as the list scrolls, a history request
slower than ten seconds is cancelled, and a query file saved through the native dialogs
loads back."""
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
from keyboard import press as press_keys  # noqa: E402
from plumbing_world import control, page  # noqa: E402
from signed_in_world import open_shared_world  # noqa: E402
from webdriver import ELEMENT, WebDriverError  # noqa: E402

EMAIL = "grace@example.com"
PASSWORD = "saved query flows pass"
QUERY = "{n: {$gt: 5}}"
SORT = "{n: -1}"
SELECT_ALL = "\ue009a"
BACKSPACE = "\ue003"
ESCAPE = "\ue00c"
FOLDER_TITLE = "Choose a folder"

EDITOR_TEXT = """
const views = [...document.querySelectorAll('[data-testid="collection-view"]')].filter((v) => !v.closest('[hidden]'));
const content = views[0] && views[0].querySelector(`[contenteditable="true"][aria-label="${arguments[0]}"]`);
return content ? [...content.querySelectorAll('.cm-line')].map((l) => l.textContent).join('') : null;
"""

LIST_STATE = """
const dialog = [...document.querySelectorAll('[role="dialog"]')].pop();
return dialog ? {entries: dialog.querySelectorAll('[data-testid="query-list-entry"]').length, text: dialog.textContent} : null;
"""

SCROLL_LIST = """
const list = document.querySelector('[role="dialog"] [role="list"]');
if (!list) return false;
list.scrollTop = list.scrollHeight;
return true;
"""


# How many runs the history holds for the connection arguments[0].
HISTORY_SIZE = """
const done = arguments[arguments.length - 1];
window.__tarnwickTest.mongoServiceClient.getQueryHistory(arguments[0], {limit: 100}).then(
  (h) => done((Array.isArray(h) ? h : (h && h.data) || []).filter((e) => !e._metadata).length), () => done(-1));
"""


def visible(xpath):
    return f"({xpath})[not(ancestor::*[@hidden])]"


class SavedQueryFlows(unittest.TestCase):
    """One signed-in window; the tests run in their numbered order."""

    @classmethod
    def setUpClass(cls):
        cls.world = open_shared_world(EMAIL, PASSWORD)
        cls.app = cls.world.app
        cls.connection_id = cls.world.connection_id

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    def open_tab(self, title):
        page(self.app, """t.stores.useTabsStore.getState().addTab({type: 'collection', title: arguments[1],
            connectionId: arguments[0], database: 'shop', collection: 'items'});""", self.connection_id, title)
        self.assertTrue(wait_until(lambda: self.app.execute(EDITOR_TEXT, "Query") is not None, 60.0, 0.2), "no collection view")

    def element(self, xpath, timeout=60.0):
        found = wait_until(lambda: self.app.find_all(visible(xpath)), timeout, 0.2)
        self.assertTrue(found, f"nothing at {xpath}")
        return found[0]

    def click(self, xpath, timeout=60.0):
        """Clicks with the driver's own pointer, once no toast or closing dialog lies over the target."""
        page(self.app, "t.dismissToasts();")

        def attempt():
            try:
                self.app.click(self.element(xpath))
                return True
            except WebDriverError as error:
                if "intercepted" in str(error) or "not interactable" in str(error):
                    return False
                raise

        self.assertTrue(wait_until(attempt, timeout, 0.3), f"could not click {xpath}")

    def click_button(self, name):
        self.click(f"//button[normalize-space()='{name}' or @aria-label='{name}']")

    def menu_item(self, name):
        self.click_button("More")
        self.click(f"//*[@role='menuitem'][normalize-space()='{name}']")

    def body(self):
        return self.app.execute("return document.body.innerText;")

    def wait_text(self, text, timeout=60.0):
        self.assertTrue(wait_until(lambda: text in self.body(), timeout, 0.2), f"never showed {text!r}")

    def type_editor(self, label, value):
        xpath = f'//*[@data-testid="collection-view"]//*[@contenteditable="true" and @aria-label="{label}"]'
        self.click(xpath)
        editor = self.element(xpath)
        self.app.send_keys(editor, SELECT_ALL)
        self.app.send_keys(editor, BACKSPACE + value + ESCAPE)
        self.assertTrue(wait_until(lambda: self.app.execute(EDITOR_TEXT, label) == value, 60.0, 0.1))

    def editors_read(self, query, sort):
        return wait_until(lambda: self.app.execute(EDITOR_TEXT, "Query") == query and self.app.execute(EDITOR_TEXT, "Sort") == sort,
                          60.0, 0.2)

    def close_dialog(self):
        # the dialog layer listens for Escape on the document
        self.app.execute("(document.activeElement || document.body).dispatchEvent("
                         "new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));")
        self.assertTrue(wait_until(lambda: self.app.execute(LIST_STATE) is None, 60.0, 0.2), "the dialog stayed")

    def setUp(self):
        if self.app.find_all("//*[@role='dialog']"):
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
        name = self.element("//input[@placeholder='My Query']")
        self.app.send_keys(name, "Big ones")
        self.click_button("Save")
        self.wait_text("Current: Big ones")

        self.open_tab("second")
        self.assertTrue(self.editors_read("{}", "{}"))
        self.click_button("Load Query")
        self.click("//*[@data-testid='query-list-entry'][.//strong[normalize-space()='Big ones']]")
        self.assertTrue(self.editors_read(QUERY, SORT), f"the loaded query reads {self.app.execute(EDITOR_TEXT, 'Query')!r}")
        self.wait_text("Current: Big ones")

    def test_2_twelve_saved_queries_page_in_while_scrolling(self):
        page(self.app, """for (let i = 0; i < 11; i++) await t.mongoServiceClient.makeRequest('/queries',
            {method: 'POST', body: JSON.stringify({name: 'filler ' + i, type: 'query', connection_id: arguments[0], filter: {i}})});""",
             self.connection_id)
        pages_asked = len(self.list_pages_asked())
        self.click_button("Load Query")
        for expected in (5, 10, 12):
            self.assertTrue(wait_until(lambda: (self.app.execute(LIST_STATE) or {}).get("entries") == expected, 60.0, 0.2),
                            f"the list never held {expected}: {self.app.execute(LIST_STATE)}")
            # nothing more loads until the list is scrolled to its end: frames were drawn, and a
            # later request of the page arrived after every page the list asked for
            self.settled()
            self.assertEqual(self.app.execute(LIST_STATE)["entries"], expected)
            self.assertEqual(len(self.list_pages_asked()), pages_asked + 1, self.list_pages_asked())
            pages_asked += 1
            self.app.execute(SCROLL_LIST)
        self.assertTrue(wait_until(lambda: "You've reached the end of your saved queries" in (self.app.execute(LIST_STATE) or {}).get("text", ""),
                                   60.0, 0.2))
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
        self.element("//*[@data-testid='query-list-entry']", timeout=60.0)
        self.click("//*[@data-testid='query-list-entry']")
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
        chooser = self.element("//input[@data-testid='query-file-input']")
        self.app.execute("arguments[0].hidden = false;", {ELEMENT: chooser})
        self.app.send_keys(chooser, target)
        self.wait_text("File loaded successfully")
        self.assertTrue(self.editors_read(QUERY, SORT), f"the file loaded as {self.app.execute(EDITOR_TEXT, 'Query')!r}")


if __name__ == "__main__":
    unittest.main()
