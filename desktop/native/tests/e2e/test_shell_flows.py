"""The Shell tab in the real window with real mongosh children of the local backend
stand-in: installing mongosh by the real download on a fresh profile (a usable download
closes the dialog at once) and removing it
again, running and paging a script, a refused script and a failed connect, the live
shell keeping variables across inputs and starting afresh with a new backend, and
choosing another mongosh in Settings. One signed-in window; the tests run in their
numbered order. mongosh takes long to start on a loaded machine, so waits for a
shell are generous. Each is read and worked as a user does (screen.Screen): texts a
user sees, real clicks and keys."""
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
from screen import ON_SCREEN, Screen  # noqa: E402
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

# What a user sees of the active shell tab, its dialogs and Settings (ON_SCREEN: texts drawn where a
# user sees them); the editor's lines, the composer's text and the tab's title are their own values.
STATE = ACTIVE_VIEW + ON_SCREEN + """
const view = activeView();
const seen = (e) => !!e && !__seen(e).problem;
const dialog = [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')].pop();
const editor = view && view.querySelector('[contenteditable="true"]');
const tab = t.stores.useTabsStore.getState().tabs.find((entry) => entry.id === t.stores.useTabsStore.getState().activeTabId);
const within = (selector) => view && view.querySelector(selector);
const rows = [...((view && view.querySelectorAll('[data-testid="live-shell-transcript"] [data-line-type]')) || [])]
  .filter(seen).map((row) => [row.getAttribute('data-line-type'), row.lastElementChild ? seenText(row.lastElementChild) : '']);
const composer = within('textarea[aria-label="MongoDB shell command"]');
return {
  page: screenText(document.body),
  view: view ? screenText(view) : null,
  dialog: dialog ? screenText(dialog) : '',
  overlay: screenText(view && view.querySelector('[data-testid="shell-connection-overlay"]')),
  caption: seenText(view && view.querySelector('[data-testid="pagination-info"]')),
  editor: editor ? [...editor.querySelectorAll('.cm-line')].map((l) => l.textContent).join('\\n') : null,
  title: tab ? tab.title : null,
  tabId: tab ? tab.id : null,
  executeEnabled: !!(view && [...view.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Execute' && !b.disabled && seen(b))),
  live: seenText(within('[data-testid="live-shell-status"]')) || null,
  lines: rows,
  composer: composer ? composer.value : null,
  settings: screenText(document.querySelector('.tw-settings-page')),
};
"""

# Where press() looks for a button: the last dialog, the shown shell tab, Settings, the page.
WHERE = {"dialog": '[role="dialog"], [role="alertdialog"]', "view": '[data-testid="shell-view"]',
         "settings": ".tw-settings-page", "page": None}

RECORD_PROGRESS = """
window.__mongoshProgress = [];
window.__progressPanel = [];
await __TARNWICK__.listen('mongosh-download-progress', (e) => window.__mongoshProgress.push(e.payload));
new MutationObserver(() => {
  const shown = document.querySelector('[data-testid="mongosh-download-percent"]');
  if (shown) window.__progressPanel.push(shown.textContent);
}).observe(document.body, {subtree: true, childList: true, characterData: true});
"""

OPEN_SHELL_TAB = """
t.stores.useTabsStore.getState().addTab({type: 'shell', title: 'shell: Sample / shop',
  connectionId: arguments[0], database: 'shop', collection: 'tickets'});
"""

CLOSE_ACTIVE_TAB = """
const tabs = t.stores.useTabsStore.getState();
tabs.removeTab(tabs.activeTabId);
"""

EDITOR = '[data-testid="shell-view"] [contenteditable="true"]'
COMPOSER = 'textarea[aria-label="MongoDB shell command"]'
PATH_FIELD = 'input[placeholder="/usr/local/bin/mongosh"]'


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
        cls.screen = Screen(cls.app)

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
        """A real click on the enabled button (or switch, by its test id too) in the place named."""
        scope = WHERE[where]
        # each part of a scope that lists several (a dialog or an alert dialog) holds the test id
        by_id = ", ".join(f'{part.strip()} [data-testid="{name}"]'.strip() for part in (scope or "").split(","))
        if self.app.execute("return !!document.querySelector(arguments[0]);", by_id):
            self.screen.click(by_id, timeout=timeout, enabled=True)
        else:
            self.screen.press(name, scope, timeout)

    def backend_port(self):
        return wait_until(lambda: self.app.execute("return window.__tarnwickTest.mongoServiceClient.cachedPort();"), 60.0, 0.2)

    def shell_requests(self, port):
        return [r["url"] for r in control(port, "GET", "/__test/requests") if "/execute-shell" in r["url"]]

    def write_script(self, text):
        """Replaces the shown tab's script with real keys (Screen.fill)."""
        self.screen.fill(EDITOR, text)
        self.state(lambda s: s["editor"] == text, f"the editor did not take {text!r}")

    def type_command(self, text):
        """Types a command into the live shell's composer with real keys, and Enter."""
        self.screen.click_into(COMPOSER)
        self.screen.type_text(text)
        self.screen.wait_value(COMPOSER, text)
        self.screen.keys("Return")

    def open_settings(self):
        page(self.app, "t.stores.useUIStore.getState().openSettings('local.shell');")
        return self.state(lambda s: "Shell in use" in s["settings"] and "Bundled copy" in s["settings"],
                          "the Shell section did not load")

    def close_settings(self):
        page(self.app, "t.stores.useUIStore.getState().closeSettings();")

    def shown_percent(self):
        """The download panel's percentage once a user sees it (the wheel turned to it when it lies
        out of its box's view), or None."""
        selector = '[data-testid="mongosh-download-percent"]'
        place = self.screen.locate(selector)
        if "lies outside the viewport" in place.get("problem", ""):
            self.screen.wheel_towards(selector)
        text = (place.get("text") or "").strip()
        return text if "problem" not in place and text.endswith(" %") else None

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
        self.assertTrue(wait_until(self.shown_percent, SHELL_WAIT, 0.1), "the download's percentage never showed")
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
        self.screen.seen("button", "Next page", WHERE["view"])
        self.assertIn("problem", self.screen.locate("button", "Next page", WHERE["view"], enabled=True), "a page after the end")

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
        self.screen.click_into(COMPOSER)
        self.screen.keys("Up")
        self.state(lambda s: s["composer"] == "x + 1", "Up did not bring the last command back")
        self.screen.keys("ctrl+a", "BackSpace")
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
        self.screen.fill(PATH_FIELD, LAUNCHER)
        self.press("Save", "settings")
        chosen = self.state(lambda s: "Custom path" in s["settings"] and LAUNCHER in s["settings"],
                            "the custom path was not taken", SHELL_WAIT)
        self.assertIn("A mongosh binary you chose.", chosen["settings"])
        # the field's note, under it: the wheel brings it into sight
        self.screen.seen(".tw-settings-page p", "Saved path is checked when you save.", timeout=60)

        bad = "/nonexistent/mongosh"
        self.screen.fill(PATH_FIELD, bad)
        self.press("Save", "settings")
        # the field's error, under it, as the wheel brings it into sight
        self.screen.wait_text('.tw-settings-page [role="alert"]', lambda text: f"{bad} is not a mongosh that answers --version" in text,
                              "the bad path showed no field error", timeout=SHELL_WAIT)
        self.assertTrue(self.app.execute("return document.querySelector('input[placeholder=\"/usr/local/bin/mongosh\"]')"
                                         ".getAttribute('aria-invalid') === 'true';"))
        # nothing was saved: the shell still runs the path chosen before (its card, back in sight)
        self.screen.wait_text(".tw-settings-page code", lambda text: LAUNCHER in text,
                              "the path chosen before is not shown", timeout=60)
        self.close_settings()


if __name__ == "__main__":
    unittest.main()
