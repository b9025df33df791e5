"""The Shell tab in the real window with real mongosh children of the local backend
stand-in: installing mongosh by the real download on a fresh profile (a usable download
closes the dialog at once) and removing it
again, running and paging a script, a refused script and a failed connect, the live
shell keeping variables across inputs and starting afresh with a new backend, and
choosing another mongosh in Settings. One signed-in window; the tests run in their
numbered order. mongosh takes long to start on a loaded machine, so waits for a
shell are generous."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import process_alive, wait_until  # noqa: E402
from harness import screenshot_on_failure  # noqa: E402
from mongosh_world import (LAUNCHER, MongoshDownloadServer, bundled_path, place_launcher, remove_placed,  # noqa: E402
                           seed_orders)
from plumbing_world import control, page  # noqa: E402
from signed_in_world import open_shared_world  # noqa: E402

EMAIL = "linus@example.com"
PASSWORD = "shell flows pass"
# mongosh's start (node loading the whole shell) on a busy machine
SHELL_WAIT = 120.0


# Every open shell tab keeps its view mounted (hidden ones show placeholders), so what a
# user sees is read from the active tab's view only.
ACTIVE_VIEW = """
const activeView = () => {
  const id = window.__tarnwickTest.stores.useTabsStore.getState().activeTabId;
  const pane = id && document.querySelector(`[data-testid="tab-view-${CSS.escape(id)}"]`);
  return pane ? pane.querySelector('[data-testid="shell-view"]') : null;
};
"""

STATE = ACTIVE_VIEW + """
const view = activeView();
const dialog = [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')].pop();
const editor = view && view.querySelector('[contenteditable="true"]');
const tab = t.stores.useTabsStore.getState().tabs.find((entry) => entry.id === t.stores.useTabsStore.getState().activeTabId);
const within = (selector) => view && view.querySelector(selector);
const rows = [...((view && view.querySelectorAll('[data-testid="live-shell-transcript"] [data-line-type]')) || [])]
  .map((row) => [row.getAttribute('data-line-type'), row.lastElementChild ? row.lastElementChild.textContent : '']);
const composer = within('textarea[aria-label="MongoDB shell command"]');
return {
  page: document.body.innerText,
  view: view ? view.innerText : null,
  dialog: dialog ? dialog.innerText : '',
  overlay: ((view && view.querySelector('[data-testid="shell-connection-overlay"]')) || {}).innerText || '',
  caption: ((view && view.querySelector('[data-testid="pagination-info"]')) || {}).textContent || '',
  editor: editor ? [...editor.querySelectorAll('.cm-line')].map((l) => l.textContent).join('\\n') : null,
  title: tab ? tab.title : null,
  tabId: tab ? tab.id : null,
  executeEnabled: !!(view && [...view.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Execute' && !b.disabled)),
  live: (within('[data-testid="live-shell-status"]') || {}).textContent || null,
  lines: rows,
  composer: composer ? composer.value : null,
  settings: ((document.querySelector('.tw-settings-page')) || {}).innerText || '',
};
"""

# arguments[0]: the button's text or aria label; arguments[1]: "dialog" | "view" | "settings" | "page"
PRESS = ACTIVE_VIEW + """
const roots = {
  dialog: () => [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')].pop(),
  view: activeView,
  settings: () => document.querySelector('.tw-settings-page'),
  page: () => document.body,
};
const root = roots[arguments[1]]();
const button = root && [...root.querySelectorAll('button, [role="switch"]')].find((b) =>
  b.textContent.trim() === arguments[0] || b.getAttribute('aria-label') === arguments[0]
  || b.getAttribute('data-testid') === arguments[0]);
if (!button || button.disabled) return false;
button.click();
return true;
"""

RECORD_PROGRESS = """
window.__mongoshProgress = [];
window.__progressPanel = [];
await __TARNWICK__.listen('mongosh-download-progress', (e) => window.__mongoshProgress.push(e.payload));
new MutationObserver(() => {
  const shown = document.querySelector('[data-testid="mongosh-download-percent"]');
  if (shown) window.__progressPanel.push(shown.textContent);
}).observe(document.body, {subtree: true, childList: true, characterData: true});
"""

# The download panel's percentage when a user can see it: displayed, with a box on screen.
SHOWN_PERCENT = """
const shown = document.querySelector('[data-testid="mongosh-download-percent"]');
if (!shown) return null;
const box = shown.getBoundingClientRect();
const visible = box.width > 0 && box.height > 0 && box.bottom > 0 && box.right > 0
  && box.top < innerHeight && box.left < innerWidth
  && shown.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2));
return visible && / %$/.test(shown.textContent) ? shown.textContent : null;
"""

OPEN_SHELL_TAB = """
t.stores.useTabsStore.getState().addTab({type: 'shell', title: 'shell: Sample / shop',
  connectionId: arguments[0], database: 'shop', collection: 'tickets'});
"""

CLOSE_ACTIVE_TAB = """
const tabs = t.stores.useTabsStore.getState();
tabs.removeTab(tabs.activeTabId);
"""

SELECT_ALL = "\ue009a"
BACKSPACE = "\ue003"
ENTER = "\ue007"
UP = "\ue013"
EDITOR_XPATH = '//*[@data-testid="shell-view"]//*[@contenteditable="true"]'
COMPOSER_XPATH = '//textarea[@aria-label="MongoDB shell command"]'
PATH_XPATH = '//input[@placeholder="/usr/local/bin/mongosh"]'


class ShellFlows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        remove_placed()
        cls.downloads = MongoshDownloadServer(gated=True)
        try:
            cls.world = open_shared_world(EMAIL, PASSWORD, seed=seed_orders(120), env=cls.downloads.env())
        except BaseException:
            cls.downloads.close()
            raise
        cls.app = cls.world.app
        cls.connection_id = cls.world.connection_id

    @classmethod
    def tearDownClass(cls):
        cls.world.close()
        cls.downloads.close()
        remove_placed()

    def tearDown(self):
        screenshot_on_failure(self, self.app)

    # -- helpers

    def state(self, predicate, what, timeout=60.0):
        seen = {}

        def check():
            current = page(self.app, STATE)
            if isinstance(current, dict) and "error" not in current:
                seen.clear()
                seen.update(current)
                return predicate(current)
            return False

        if not wait_until(check, timeout, 0.25):
            self.fail(f"{what}; the window showed {json.dumps({k: str(v)[:700] for k, v in seen.items()})}")
        return seen

    def press(self, name, where="view", timeout=60.0):
        self.assertTrue(wait_until(lambda: self.app.execute(PRESS, name, where), timeout, 0.2), f"no enabled {name} in {where}")

    def backend_port(self):
        return wait_until(lambda: self.app.execute("return window.__tarnwickTest.mongoServiceClient.cachedPort();"), 60.0, 0.2)

    def shell_requests(self, port):
        return [r["url"] for r in control(port, "GET", "/__test/requests") if "/execute-shell" in r["url"]]

    def write_script(self, text):
        editor = self.app.find(EDITOR_XPATH)
        self.app.click(editor)
        # a modifier stays down until the end of one send, so each key group goes on its own
        self.app.send_keys(editor, SELECT_ALL)
        self.app.send_keys(editor, BACKSPACE)
        self.app.send_keys(editor, text)
        self.state(lambda s: s["editor"] == text, f"the editor did not take {text!r}")

    def type_command(self, text):
        composer = self.app.find(COMPOSER_XPATH)
        self.app.send_keys(composer, text + ENTER)

    def open_settings(self):
        page(self.app, "t.stores.useUIStore.getState().openSettings('local.shell');")
        return self.state(lambda s: "Shell in use" in s["settings"] and "Bundled copy" in s["settings"],
                          "the Shell section did not load")

    def close_settings(self):
        page(self.app, "t.stores.useUIStore.getState().closeSettings();")

    def live_pids(self):
        return control(self.backend_port(), "GET", "/__test/shell/pids")["live"]

    # -- the flows

    def test_1_a_fresh_profile_installs_mongosh_by_download_and_removes_it(self):
        self.assertFalse(os.path.exists(bundled_path()))
        page(self.app, RECORD_PROGRESS)
        page(self.app, OPEN_SHELL_TAB, self.connection_id)
        self.state(lambda s: "MongoDB Shell Not Found" in s["dialog"], "the tab did not ask for mongosh", SHELL_WAIT)
        self.press("Download MongoDB Shell", "dialog")
        # the archive stops halfway until the panel's percentage is on screen
        self.assertTrue(wait_until(lambda: page(self.app, SHOWN_PERCENT), SHELL_WAIT, 0.1),
                        "the download's percentage never showed")
        self.downloads.release_download()
        # a usable download closes the dialog at once, and the tab's notice goes with it
        done = self.state(lambda s: not s["dialog"] and "MongoDB Shell Required" not in (s["view"] or ""),
                          "the download did not finish", SHELL_WAIT)
        self.assertNotIn("Installation Error", done["page"])
        progress = self.app.execute("return window.__mongoshProgress;")
        self.assertTrue(progress, "no progress events")
        self.assertEqual(progress[-1], {"progress": 100.0, "total_size": self.downloads.archive_size,
                                        "downloaded": self.downloads.archive_size})
        self.assertTrue(all(a["downloaded"] < b["downloaded"] for a, b in zip(progress, progress[1:])))
        panel = self.app.execute("return window.__progressPanel;")
        self.assertTrue(panel and all(text.endswith(" %") for text in panel), f"no progress panel: {panel}")
        self.assertEqual([line for line in self.downloads.requests() if "mongosh" in line],
                         [self.downloads.archive_path])
        page(self.app, CLOSE_ACTIVE_TAB)

        shown = self.open_settings()
        path = bundled_path()
        self.assertTrue(os.access(path, os.X_OK))
        for text in ("Bundled", "The copy of mongosh Tarnwick installed for you.", f"Installed at {path}", "2.12.0"):
            self.assertIn(text, shown["settings"])
        self.press("Uninstall", "settings")
        self.state(lambda s: "Uninstall the bundled MongoDB Shell?" in s["dialog"], "no confirmation")
        self.press("Uninstall", "dialog")
        gone = self.state(lambda s: "Not installed. Install it" in s["settings"] and "Not found" in s["settings"],
                          "the section still shows the bundled copy")
        self.assertIn("Install", gone["settings"])
        self.assertFalse(os.path.exists(path))
        self.close_settings()

    def test_4_a_script_runs_and_pages_a_syntax_error_sends_nothing_and_use_moves_the_title(self):
        page(self.app, OPEN_SHELL_TAB, self.connection_id)
        first = self.state(lambda s: s["executeEnabled"], "the shell never connected", SHELL_WAIT)
        self.assertTrue(first["editor"].startswith('// Shell Query:\ndb.getCollection("tickets").find({});'))
        self.press("Execute")
        # the first page's run also counts the rest of the cursor, so the total is known at once
        self.state(lambda s: s["caption"] == "Showing 1 to 50 of 120", "the script showed no first page", SHELL_WAIT)
        self.press("Next page")
        self.state(lambda s: s["caption"].startswith("Showing 51 to 100"), "no second page", SHELL_WAIT)
        self.press("Next page")
        self.state(lambda s: s["caption"].startswith("Showing 101 to 120"), "no last page", SHELL_WAIT)
        self.assertFalse(self.app.execute(PRESS, "Next page", "view"), "a page after the end")

        port = self.backend_port()
        sent = len(self.shell_requests(port))
        self.write_script("db.orders..find()")
        self.press("Execute")
        self.state(lambda s: "Syntax Error" in s["page"], "no Syntax Error toast")
        self.assertEqual(len(self.shell_requests(port)), sent, "a script with a syntax error was sent")
        page(self.app, "t.dismissToasts();")

        self.write_script("use other")
        self.press("Execute")
        self.state(lambda s: s["title"] == "shell: Sample / other", "use did not move the tab's title", SHELL_WAIT)

    def test_5_a_failed_connect_shows_its_overlay_and_try_again_connects(self):
        port = self.backend_port()
        control(port, "POST", "/__test/shell", {"fail_next_connect": True})
        page(self.app, OPEN_SHELL_TAB, self.connection_id)
        failed = self.state(lambda s: "Connection Failed" in s["overlay"], "the failed connect showed no overlay", SHELL_WAIT)
        # the stand-in answers a refused connect with success false, which the tab names in its own words
        self.assertIn("Failed to establish shell connection", failed["overlay"])
        self.assertIn("Shell connection required", failed["view"])
        self.assertFalse(failed["executeEnabled"])
        self.press("Try Again")
        self.state(lambda s: s["executeEnabled"] and not s["overlay"], "Try Again did not connect", SHELL_WAIT)
        page(self.app, CLOSE_ACTIVE_TAB)
        self.state(lambda s: s["title"] == "shell: Sample / other", "the first shell tab is not back")

    def test_3_the_live_shell_keeps_variables_and_starts_afresh_with_a_new_backend(self):
        place_launcher()
        page(self.app, OPEN_SHELL_TAB, self.connection_id)
        self.state(lambda s: s["executeEnabled"], "the shell never connected", SHELL_WAIT)
        self.press("realtime-shell-toggle")
        self.state(lambda s: s["live"] == "Connected", "the live shell did not connect", SHELL_WAIT)
        self.type_command("var x = 41")
        self.type_command("x + 1")
        self.state(lambda s: ["stdout", "42"] in s["lines"], "x + 1 did not answer 42", SHELL_WAIT)
        self.app.send_keys(self.app.find(COMPOSER_XPATH), UP)
        self.state(lambda s: s["composer"] == "x + 1", "Up did not bring the last command back")
        self.app.send_keys(self.app.find(COMPOSER_XPATH), SELECT_ALL)
        self.app.send_keys(self.app.find(COMPOSER_XPATH), BACKSPACE)
        self.type_command("cls")
        self.state(lambda s: s["lines"] == [] and "Ready for a command" in s["view"], "cls left lines")

        before = self.live_pids()
        self.assertEqual(len(before), 1, before)
        self.assertEqual(self.app.invoke("restart_backend"), "Backend restarted successfully")
        self.state(lambda s: s["live"] == "Connected" and self.live_pids() not in ([], before),
                   "the live shell did not come back on the new backend", SHELL_WAIT)
        self.assertTrue(wait_until(lambda: not process_alive(before[0]), 60.0), "the old session's mongosh lives on")
        self.type_command("typeof x")
        self.state(lambda s: ["stdout", "'undefined'"] in s["lines"] or ["stdout", "undefined"] in s["lines"],
                   "the new session still knew x", SHELL_WAIT)

        fresh = self.live_pids()
        self.press("realtime-shell-toggle")
        self.state(lambda s: s["live"] is None and s["executeEnabled"], "the editor did not come back", SHELL_WAIT)
        self.assertTrue(wait_until(lambda: self.live_pids() == [] and not any(map(process_alive, fresh)), 60.0),
                        f"a live mongosh is left: {self.live_pids()}")
        page(self.app, CLOSE_ACTIVE_TAB)

    def test_2_a_custom_path_is_used_and_a_bad_one_is_a_field_error(self):
        self.open_settings()
        field = self.app.find(PATH_XPATH)
        self.app.send_keys(field, LAUNCHER)
        self.press("Save", "settings")
        chosen = self.state(lambda s: "Custom path" in s["settings"] and "Saved path is checked when you save." in s["settings"],
                            "the custom path was not taken", SHELL_WAIT)
        self.assertIn(LAUNCHER, chosen["settings"])
        self.assertIn("A mongosh binary you chose.", chosen["settings"])

        bad = "/nonexistent/mongosh"
        field = self.app.find(PATH_XPATH)
        self.app.send_keys(field, SELECT_ALL)
        self.app.send_keys(field, BACKSPACE + bad)
        self.press("Save", "settings")
        refused = self.state(lambda s: f"{bad} is not a mongosh that answers --version" in s["settings"],
                             "the bad path showed no field error", SHELL_WAIT)
        self.assertTrue(self.app.execute("return document.querySelector('input[placeholder=\"/usr/local/bin/mongosh\"]')"
                                         ".getAttribute('aria-invalid') === 'true';"))
        # nothing was saved: the shell still runs the path chosen before
        self.assertIn("Custom path", refused["settings"])
        self.assertIn(LAUNCHER, refused["settings"])
        self.close_settings()


if __name__ == "__main__":
    unittest.main()
