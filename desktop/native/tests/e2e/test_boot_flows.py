"""The embedded front-end's start in the real window: the lock screen, the
splash, the page behind them, the native events the whole page hears, and the
front-end log reaching the native log."""
import os
import stat
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import BackendInstall, wait_until  # noqa: E402
from keyboard import focus, press, window_ids  # noqa: E402
from keyring_daemon import KeyringDaemon  # noqa: E402
from screen import ON_SCREEN, Screen  # noqa: E402
from webdriver import Session  # noqa: E402

PASSWORD = "correct horse battery"
# Update checks go to a closed port on this machine and fail there.
NO_NETWORK = {"https_proxy": "http://127.0.0.1:9"}

# What the page shows, read in one go (ON_SCREEN: the texts a user sees drawn).
PAGE_STATE = ON_SCREEN + """
const q = (s) => document.querySelector(s);
return {
  path: location.pathname,
  heading: seenText(q('h1')).trim() || null,
  splash: !!q('[data-testid=startup-progress]'),
  dashboard: !!q('[data-testid=dashboard-page]'),
  auth: !!q('[data-testid=auth-page]'),
  alerts: [...document.querySelectorAll('[role=alert]')].map(seenText).filter(Boolean).join(' | '),
  text: screenText(document.body),
  sawSplash: !!window.__sawSplash,
  rootClass: document.documentElement.className,
};
"""

# Notes whether the splash is ever shown, however briefly.
WATCH_SPLASH = """
window.__sawSplash = !!document.querySelector('[data-testid=startup-progress]');
new MutationObserver(() => {
  if (document.querySelector('[data-testid=startup-progress]')) window.__sawSplash = true;
}).observe(document.body, {childList: true, subtree: true});
return true;
"""


# Seeds a signed-in session as a finished sign-in leaves it: the access token
# for this page session and the stored user the backend requests name.
SEED_SESSION = """sessionStorage.setItem('tw_session_cookie:uat_token', 'e2e-token');
localStorage.setItem('user', JSON.stringify({id: 'e2e-user'})); return true;"""


# Puts a record in localStorage and one in IndexedDB, as the workspace keeps them.
SEED_STORAGE = """
const done = arguments[0];
localStorage.setItem('workspace', 'open tabs');
const open = indexedDB.open('workspace-db', 1);
open.onupgradeneeded = () => open.result.createObjectStore('tabs');
open.onerror = () => done('open error: ' + open.error);
open.onsuccess = () => {
  const tx = open.result.transaction('tabs', 'readwrite');
  tx.objectStore('tabs').put({query: 'db.users.find()'}, 'tab-1');
  tx.oncomplete = () => { open.result.close(); done(true); };
};
"""

# What the seeded stores hold now.
READ_STORAGE = """
const done = arguments[0];
const local = localStorage.getItem('workspace');
const open = indexedDB.open('workspace-db', 1);
open.onupgradeneeded = () => open.result.createObjectStore('tabs');
open.onerror = () => done({local, idb: 'open error: ' + open.error});
open.onsuccess = () => {
  const all = open.result.transaction('tabs', 'readonly').objectStore('tabs').getAll();
  all.onsuccess = () => { open.result.close(); done({local, idb: all.result}); };
};
"""

RESTARTING = "reset_local_data: completed, restarting"
WORKSPACE_READY = "[FRONTEND] [INFO] [STARTUP] Workspace ready"
LOCKED_START = "App lock is on; the local backend starts after unlock."


def app_data_dir():
    return os.path.join(os.environ["XDG_DATA_HOME"], "com.tarnwick.app")


def remove_master_password():
    path = os.path.join(app_data_dir(), "master_password.hash")
    if os.path.exists(path):
        os.remove(path)


def state(app):
    return app.execute(PAGE_STATE)


def wait_state(app, predicate, timeout=60.0):
    seen = {}

    def check():
        seen.update(state(app))
        return predicate(seen)

    if not wait_until(check, timeout=timeout):
        raise AssertionError(f"page never reached the state; last: {seen}")
    return dict(seen)


class BootFlow(unittest.TestCase):
    def setUp(self):
        remove_master_password()
        self.keyring = KeyringDaemon()
        self.sessions = []
        self.installs = []

    def tearDown(self):
        for app in self.sessions:
            app.close()
        for install in self.installs:
            install.close()
        self.keyring.close()
        remove_master_password()

    def install(self, **kwargs):
        install = BackendInstall(**kwargs)
        self.installs.append(install)
        return install

    def open(self, install=None, env=None):
        full = dict(NO_NETWORK, **(install.env if install else {}), **(env or {}))
        app = Session(exe=install.exe if install else None, env=full)
        self.sessions.append(app)
        app.wait_for_bridge()
        return app

    def test_locked_window_unlocks_through_the_splash_to_the_page_and_logs_the_run(self):
        install = self.install(backend="standin")
        first = self.open(install)
        first.invoke("app_lock_enable", {"password": PASSWORD})
        first.close()
        self.sessions.remove(first)
        hash_file = os.path.join(app_data_dir(), "master_password.hash")
        self.assertEqual(stat.S_IMODE(os.stat(hash_file).st_mode), 0o600)

        app = self.open(install)
        locked = wait_state(app, lambda s: s["heading"] == "Tarnwick is locked")
        # Only the lock screen: no splash, no page behind it; "/" became "/dashboard" in place.
        self.assertFalse(locked["splash"] or locked["dashboard"] or locked["auth"], locked)
        self.assertEqual(locked["path"], "/dashboard")
        self.assertIn(locked["rootClass"], ("light", "light theme-switching"))
        self.assertIsNone(app.wait_for_line("Backend: Running FastAPI on port", timeout=0.5))

        screen = Screen(app)
        screen.fill_form([["Master password", "not the password"]])
        failed = wait_state(app, lambda s: "Incorrect password." in s["alerts"])
        self.assertEqual(failed["heading"], "Tarnwick is locked")

        self.assertIs(app.execute(SEED_SESSION), True)
        self.assertIs(app.execute(WATCH_SPLASH), True)
        screen.fill_form([["Master password", PASSWORD]])
        shown = wait_state(app, lambda s: s["dashboard"], timeout=90)
        self.assertTrue(shown["sawSplash"], shown)
        self.assertTrue(app.wait_for_line("Backend: Running FastAPI on port", timeout=60))
        self.assertEqual(shown["path"], "/dashboard")

        # The debug log lists this run's records: Ctrl+Shift+D, then L.
        ids = wait_until(lambda: window_ids("Tarnwick"))
        self.assertTrue(ids)
        focus(ids[0])
        press("ctrl+shift+d", "l")
        screen.press("Debug Logs", timeout=60)
        listed = wait_state(app, lambda s: "Debug Logger - Production Logs" in s["text"], timeout=60)
        self.assertIn("Unlocked", listed["text"])
        self.assertIn("Workspace ready", listed["text"])
        self.assertTrue(app.wait_for_line("[FRONTEND] [INFO] [APP_LOCK] Unlocked"))

    def test_reset_from_the_lock_screen_restarts_with_empty_storage_and_no_lock(self):
        install = self.install(backend="standin")
        first = self.open(install)
        first.invoke("app_lock_enable", {"password": PASSWORD})
        self.assertIs(first.execute_async(SEED_STORAGE), True)
        first.close()
        self.sessions.remove(first)

        app = self.open(install)
        wait_state(app, lambda s: s["heading"] == "Tarnwick is locked")
        self.assertTrue(app.wait_for_line(LOCKED_START, timeout=60))
        # The control: what the reset must remove is really there.
        self.assertEqual(app.execute_async(READ_STORAGE), {"local": "open tabs", "idb": [{"query": "db.users.find()"}]})

        screen = Screen(app)
        screen.press("Forgot your master password?")
        wait_state(app, lambda s: s["heading"] == "Reset Tarnwick on this computer")
        # Lower case is not the confirmation: the button a user sees stays disabled, Return sends nothing.
        screen.fill_form([["Type RESET to confirm", "reset"]])
        screen.seen("button", "Reset and restart")
        self.assertIn("problem", screen.locate("button", "Reset and restart", enabled=True), "Reset and restart took lower case")
        self.assertIsNone(app.wait_for_line(RESTARTING, timeout=1))

        screen.fill_form([["Type RESET to confirm", "RESET"]])
        self.assertTrue(app.wait_for_line(RESTARTING, timeout=60), app.lines()[-20:] + app.error_lines()[-20:])
        self.assertFalse(os.path.exists(os.path.join(app_data_dir(), "master_password.hash")))
        # The program replaced itself on the same pipes; the new run starts
        # its backend at once and its page passes the gate without a lock.
        def after_restart():
            lines = app.lines()
            return lines[next(i for i, line in enumerate(lines) if RESTARTING in line):]

        self.assertTrue(wait_until(lambda: any(WORKSPACE_READY in line for line in after_restart()), timeout=90),
                        app.lines()[-20:] + app.error_lines()[-20:])
        restarted = after_restart()
        self.assertTrue(any("Backend: Running FastAPI on port" in line for line in restarted), restarted)
        self.assertFalse(any(LOCKED_START in line for line in restarted), restarted)
        app.close()
        self.sessions.remove(app)

        # What the restarted run found on disk, read by the next start.
        again = self.open(install)
        self.assertEqual(again.invoke("app_lock_status"), {"enabled": False, "unlocked": True})
        self.assertEqual(again.execute_async(READ_STORAGE), {"local": None, "idb": []})
        page = wait_state(again, lambda s: s["auth"] or s["dashboard"], timeout=60)
        self.assertNotEqual(page["heading"], "Tarnwick is locked")

    def test_a_late_backend_shows_the_splash_first(self):
        install = self.install(backend="standin")
        # The bundled program announces its port only after five seconds.
        launcher = install.program + ".real"
        os.rename(install.program, launcher)
        with open(install.program, "w") as out:
            out.write(f"#!/bin/sh\nsleep 5\nexec {launcher} \"$@\"\n")
        os.chmod(launcher, 0o755)
        app = self.open(install, env={"TARNWICK_TEST_TRACE_EVENTS": "1"})
        app.execute(SEED_SESSION)
        splash = wait_state(app, lambda s: s["splash"], timeout=60)
        self.assertFalse(splash["dashboard"], splash)
        shown = wait_state(app, lambda s: s["dashboard"], timeout=60)
        self.assertFalse(shown["splash"])
        marks = app.execute("""return ['tarnwick:backend-ready', 'tarnwick:gate-ready'].map(
            (name) => (performance.getEntriesByName(name)[0] || {}).startTime || null);""")
        self.assertIsNotNone(marks[1], marks)
        if marks[0] is not None:
            self.assertGreaterEqual(marks[1], marks[0])

    def test_home_shows_the_backend_port_and_the_log_reaches_the_native_log_redacted(self):
        install = self.install(backend="standin")
        app = self.open(install)
        port = wait_until(lambda: app.invoke_result("get_port").get("value"), timeout=60)
        self.assertTrue(port)
        app.execute(SEED_SESSION)
        app.navigate("app://localhost/home")
        app.wait_for_bridge()
        home = wait_state(app, lambda s: "Connected on port: " in s["text"], timeout=60)
        self.assertIn(f"Connected on port: {port}", home["text"])
        self.assertIn("Total connections: 0", home["text"])
        self.assertTrue(app.wait_for_line("[FRONTEND] [INFO] [HOME] Backend data loaded"))

        # A record with a password and a connection string in its data.
        app.execute("""setTimeout(() => Promise.reject({message: "connect failed",
            password: "hunter2", uri: "mongodb://admin:s3cret@db.example:27017"}), 0); return true;""")
        # Errors go to standard error.
        line = app.wait_for_line("[FRONTEND] [ERROR] [GLOBAL] Unhandled promise rejection", errors=True, timeout=60)
        self.assertIsNotNone(line, app.error_lines()[-20:])
        self.assertNotIn("hunter2", line)
        self.assertNotIn("s3cret", line)
        self.assertIn("[REDACTED]", line)
        self.assertIn("db.example:27017", line)

    def test_a_failing_update_check_from_the_menu_shows_its_toast(self):
        # No backend beside this build: the page shows at once.
        app = self.open(env={"TARNWICK_TEST_TRACE_EVENTS": "1"})
        wait_state(app, lambda s: s["auth"] or s["dashboard"], timeout=60)
        ids = wait_until(lambda: window_ids("Tarnwick"))
        self.assertTrue(ids)
        focus(ids[0])
        # F10 opens "App"; its second shown entry is "Check for Updates...".
        press("F10")
        press("Down", "Down", "Return")
        toast = wait_state(app, lambda s: "Update Check Failed" in s["text"], timeout=90)
        self.assertIn("An error occurred while checking for updates: ", toast["text"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
