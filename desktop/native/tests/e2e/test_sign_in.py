"""Signing up, in and out of the cloud stand-in in the real window: the refresh
token lives only in the keyring, a restart opens the workspace without the
form, and signing out ends the stand-in's session and empties the keyring."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import BackendInstall, wait_until  # noqa: E402
from cloud_world import CLICK_BUTTON, FILL_AND_SUBMIT, CloudStandin, cloud_env, sign_in, wait_page  # noqa: E402
from keyring_daemon import KeyringDaemon  # noqa: E402
from webdriver import Session  # noqa: E402

# Update checks go to a closed port on this machine and fail there.
NO_NETWORK = {"https_proxy": "http://127.0.0.1:9"}
EMAIL = "ada@example.com"
PASSWORD = "correct horse battery"

# Everything the page keeps in web storage and IndexedDB, as one text.
STORED_TEXT = """
const done = arguments[0];
const parts = [JSON.stringify({...localStorage}), JSON.stringify({...sessionStorage})];
const open = indexedDB.open('tarnwick-state');
open.onerror = () => done(parts.join('\\n'));
open.onsuccess = () => {
  const db = open.result;
  if (!db.objectStoreNames.contains('records')) { done(parts.join('\\n')); return; }
  const all = db.transaction('records').objectStore('records').getAll();
  all.onsuccess = () => { parts.push(JSON.stringify(all.result)); done(parts.join('\\n')); };
  all.onerror = () => done(parts.join('\\n'));
};
"""

AUTH_RECORD = """
const done = arguments[0];
const open = indexedDB.open('tarnwick-state');
open.onsuccess = () => {
  const get = open.result.transaction('records').objectStore('records').getAll();
  get.onsuccess = () => done(JSON.stringify(get.result.filter((r) => String(r.id || r.key || '').includes('auth-store'))));
  get.onerror = () => done(null);
};
open.onerror = () => done(null);
"""

LOGOUT = "window.__tarnwickTest.stores.useAuthStore.getState().logout(); return true;"


class SignIn(unittest.TestCase):
    def setUp(self):
        self.keyring = KeyringDaemon()
        self.addCleanup(self.keyring.close)
        self.cloud = CloudStandin()
        self.addCleanup(self.cloud.close)
        self.install = BackendInstall()
        self.addCleanup(self.install.close)
        self.env = dict(NO_NETWORK, **self.install.env, **cloud_env(self.cloud))

    def open(self):
        app = Session(exe=self.install.exe, env=self.env, start_timeout=90.0)
        self.addCleanup(app.close)
        app.wait_for_bridge(timeout=60)
        return app

    def keyring_token(self, app):
        return app.invoke("secret_get", {"key": "uat_refresh_token"})

    def test_sign_up_sign_in_restart_and_sign_out(self):
        app = self.open()
        wait_page(app, lambda p: p["auth"] and "Sign In" in p["text"], timeout=90)
        self.assertTrue(app.execute(CLICK_BUTTON, "Sign up"))
        wait_page(app, lambda p: "Signup & Get Started!" in p["text"])
        result = app.execute(FILL_AND_SUBMIT, [["Full Name", "Ada Lovelace"], ["Email", EMAIL],
                                               ["Password", PASSWORD], ["Confirm Password", PASSWORD]])
        self.assertIs(result, True)
        wait_page(app, lambda p: "Registration successful! Please check your email" in p["alerts"])
        self.assertTrue(self.cloud.wait_mail(EMAIL), self.cloud.lines)

        self.assertTrue(app.execute(CLICK_BUTTON, "Sign in"))
        shown = sign_in(app, EMAIL, PASSWORD)
        self.assertEqual(shown["path"], "/dashboard")
        refresh = self.keyring_token(app)
        self.assertTrue(refresh, "the keyring holds no refresh token")
        stored = app.execute_async(STORED_TEXT)
        self.assertNotIn(refresh, stored)
        # The profile lands in the record after the store's write delay.
        record = wait_until(lambda: (r := app.execute_async(AUTH_RECORD)) and EMAIL in r and r, timeout=10)
        self.assertIn(EMAIL, record or "")
        self.assertNotIn('"token"', record)
        self.assertNotIn("refreshToken", record)
        app.close()

        # A new start opens the workspace from the keyring's refresh token, no form.
        again = self.open()
        restored = wait_page(again, lambda p: p["dashboard"] or p["auth"], timeout=90)
        self.assertTrue(restored["dashboard"], restored)
        rotated = self.keyring_token(again)
        self.assertTrue(rotated)
        self.assertNotEqual(rotated, refresh)

        again.execute(LOGOUT)
        wait_page(again, lambda p: p["path"] == "/auth" and p["auth"])
        self.assertIsNone(self.keyring_token(again))
        sessions = self.cloud.sessions(EMAIL)
        self.assertTrue(sessions)
        self.assertTrue(all(s["endedAt"] is not None for s in sessions), sessions)
        # No token or password reached the output.
        for line in again.lines() + again.error_lines() + self.cloud.lines + self.cloud.errors:
            self.assertNotIn(rotated, line)
            self.assertNotIn(PASSWORD, line)


if __name__ == "__main__":
    unittest.main()
