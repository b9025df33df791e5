"""Settings in the real window, signed in to the cloud stand-in: Ctrl+, opens
Profile, the filter, a name discarded by Escape and saved with Ctrl+S, the
theme applied at once, and a theme chosen on another device applied at the
next load."""
import json
import os
import sys
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(__file__))
import urllib.error  # noqa: E402

import keyboard  # noqa: E402
from cloud_world import CLICK_BUTTON, FILL_AND_SUBMIT, CloudWorldCase  # noqa: E402
from harness import wait_until  # noqa: E402

EMAIL = "ada@example.com"
PASSWORD = "correct horse battery"

SET_FIELD = """
const [selector, value] = arguments;
const input = document.querySelector(selector);
if (!input) return false;
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
input.dispatchEvent(new Event('input', {bubbles: true}));
input.focus();
return true;
"""
FIELD_VALUE = "const i = document.querySelector(arguments[0]); return i ? i.value : null;"
NAV_SECTIONS = "return [...document.querySelectorAll('nav[aria-label=Settings] button[data-section]')].map((b) => b.textContent.trim());"
CLICK_SECTION = """
const b = [...document.querySelectorAll('nav[aria-label=Settings] button[data-section]')].find((x) => x.textContent.trim() === arguments[0]);
if (!b) return false; b.click(); return true;
"""
CLICK_CHOICE = """
const r = [...document.querySelectorAll('[role=radio]')].find((x) => x.querySelector('span') && x.querySelector('span').textContent === arguments[0]);
if (!r) return false; r.click(); return true;
"""
ROOT_CLASSES = "return [...document.documentElement.classList];"
BODY_TEXT = "return document.body.innerText;"
POLITE = "const r = document.querySelector('[role=status][aria-live=polite]'); return r ? r.textContent : null;"
NAME = '[data-testid="profile-name-input"]'
CLICK_IN_DIALOG = """
const dialogs = [...document.querySelectorAll('[role=dialog],[role=alertdialog]')];
const b = dialogs.flatMap((d) => [...d.querySelectorAll('button')]).find((x) => x.textContent.trim() === arguments[0]);
if (!b || b.disabled) return false; b.click(); return true;
"""
CLICK_ROW_BUTTON = """
const b = [...document.querySelectorAll('.tw-session-row button')].find((x) => x.textContent.trim() === arguments[0]);
if (!b) return false; b.click(); return true;
"""
SET_LABELLED = """
const [label, value] = arguments;
const input = [...document.querySelectorAll('input')].find((i) => i.labels && [...i.labels].some((l) => l.textContent === label));
if (!input) return false;
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
input.dispatchEvent(new Event('input', {bubbles: true}));
return true;
"""
BUTTON_DISABLED = """
const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === arguments[0]);
return b ? b.disabled : null;
"""
ROW_BUTTONS = "return document.querySelectorAll('.tw-session-row button').length;"
DIALOG_OPEN = "return !!document.querySelector(arguments[0]);"
HEADING = "const h = document.querySelector('h1'); return h ? h.textContent : null;"
DASHBOARD = "return !!document.querySelector('[data-testid=dashboard-page]');"
MASTER_PASSWORD = "quiet lantern 42"


def remove_master_password():
    path = os.path.join(os.environ["XDG_DATA_HOME"], "com.tarnwick.app", "master_password.hash")
    if os.path.exists(path):
        os.remove(path)


class SettingsFlows(CloudWorldCase):
    def press(self, *keys):
        ids = keyboard.window_ids("Tarnwick")
        self.assertTrue(ids, "no Tarnwick window to type into")
        keyboard.focus(ids[0])
        keyboard.press(*keys)

    def wait_script(self, app, script, predicate, *args, timeout=20.0):
        seen = []

        def check():
            seen[:] = [app.execute(script, *args)]
            return predicate(seen[0])

        if not wait_until(check, timeout=timeout, interval=0.2):
            raise AssertionError(f"never got there; last: {seen}")
        return seen[0]

    def open_profile(self, app):
        self.press("ctrl+comma")
        self.wait_script(app, FIELD_VALUE, lambda v: v is not None, NAME)

    def test_profile_filter_escape_save_and_theme(self):
        app = self.open_signed_in(EMAIL, PASSWORD)
        self.open_profile(app)

        app.execute(SET_FIELD, 'input[aria-label="Find a setting"]', "two factor")
        self.wait_script(app, NAV_SECTIONS, lambda names: names == ["Sign-in & security"])
        app.execute(SET_FIELD, 'input[aria-label="Find a setting"]', "")

        original = app.execute(FIELD_VALUE, NAME)
        self.assertTrue(app.execute(SET_FIELD, NAME, "Ada Lovelace"))
        self.wait_script(app, BODY_TEXT, lambda text: "You have unsaved changes." in text)
        self.press("Escape")
        self.wait_script(app, FIELD_VALUE, lambda v: v == original, NAME)
        self.assertEqual(app.execute(POLITE), "Changes discarded")

        self.assertTrue(app.execute(SET_FIELD, NAME, "Ada Lovelace"))
        self.press("ctrl+s")
        self.wait_script(app, BODY_TEXT, lambda text: "Changes saved" in text)

        self.assertTrue(app.execute(CLICK_SECTION, "Appearance"))
        self.wait_script(app, CLICK_CHOICE, lambda clicked: clicked is True, "Dark")
        # At once: before the service has answered.
        self.wait_script(app, ROOT_CLASSES, lambda classes: "dark" in classes, timeout=2.0)

        # The saved name comes back from the service after a new page load.
        app.reload(timeout=60)
        self.wait_script(app, "return !!document.querySelector('[data-testid=main-layout]');", bool, timeout=60)
        self.open_profile(app)
        self.wait_script(app, FIELD_VALUE, lambda v: v == "Ada Lovelace", NAME)

    def http(self, method, path, body=None, token=None):
        headers = {"Content-Type": "application/json", "X-Client-Type": "desktop", "X-Client-Platform": "linux"}
        if token:
            headers["Authorization"] = f"Bearer {token}"
        request = urllib.request.Request(f"{self.cloud.url}/api/v1{path}", method=method, headers=headers,
                                         data=None if body is None else json.dumps(body).encode())
        try:
            with urllib.request.urlopen(request, timeout=10) as answer:
                return answer.status, json.loads(answer.read() or b"null")
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read() or b"null")

    def test_password_change_and_signing_out_sessions(self):
        app = self.open_signed_in(EMAIL, PASSWORD)
        other = self.http("POST", "/auth/login", {"email": EMAIL, "password": PASSWORD})[1]["data"]
        before = app.invoke("secret_get", {"key": "uat_refresh_token"})
        self.open_profile(app)
        self.assertTrue(app.execute(CLICK_SECTION, "Sign-in & security"))
        self.wait_script(app, CLICK_BUTTON, lambda clicked: clicked is True, "Change password")
        self.wait_script(app, DIALOG_OPEN, bool, '[data-testid="password-dialog"]')
        new_password = "battery staple horse"
        self.assertIs(app.execute(FILL_AND_SUBMIT, [["Current password", PASSWORD], ["New password", new_password],
                                                   ["Confirm new password", new_password]]), True)
        self.wait_script(app, BODY_TEXT, lambda text: "Your other sessions were signed out." in text and "Password changed at" in text)
        status, body = self.http("GET", "/users/me", token=other["token"])
        self.assertEqual((status, body["code"]), (401, "SESSION_REVOKED"))
        after = app.invoke("secret_get", {"key": "uat_refresh_token"})
        self.assertTrue(after and after != before, "the keyring holds the new refresh token")
        self.assertEqual(self.http("POST", "/auth/refresh", {}, None)[0], 401)

        # Two sessions elsewhere: one signed out from the list, then the rest; the password is asked once.
        for _ in range(2):
            self.http("POST", "/auth/login", {"email": EMAIL, "password": new_password})
        self.wait_script(app, CLICK_BUTTON, lambda clicked: clicked is True, "Refresh")
        self.wait_script(app, ROW_BUTTONS, lambda count: count == 2)
        self.wait_script(app, CLICK_ROW_BUTTON, lambda clicked: clicked is True, "Sign out")
        self.wait_script(app, CLICK_IN_DIALOG, lambda clicked: clicked is True, "Sign out")
        self.wait_script(app, DIALOG_OPEN, bool, '[data-testid="reauth-dialog"]')
        self.assertIs(app.execute(FILL_AND_SUBMIT, [["Password", new_password]]), True)
        self.wait_script(app, BODY_TEXT, lambda text: "Signed out from Settings" in text)
        self.wait_script(app, CLICK_BUTTON, lambda clicked: clicked is True, "Sign out all other sessions")
        self.wait_script(app, CLICK_IN_DIALOG, lambda clicked: clicked is True, "Sign out others")
        self.wait_script(app, BODY_TEXT, lambda text: "Other sessions were signed out at" in text)
        self.assertFalse(app.execute(DIALOG_OPEN, '[data-testid="reauth-dialog"]'))
        requests = [r for r in self.cloud.requests() if r["path"] == "/api/v1/auth/reauth" and r["method"] == "POST"]
        self.assertEqual(len(requests), 1, "one confirmation served both operations")
        # The window is still signed in.
        self.assertEqual(app.execute("return location.pathname;"), "/dashboard")

    def test_reset_with_reset_typed_ends_the_cloud_session_and_restarts(self):
        app = self.open_signed_in(EMAIL, PASSWORD)
        self.open_profile(app)
        self.assertTrue(app.execute(CLICK_SECTION, "Local data"))
        self.wait_script(app, CLICK_BUTTON, lambda clicked: clicked is True, "Reset local data")
        self.wait_script(app, SET_LABELLED, lambda done: done is True, "Type RESET to confirm", "reset")
        self.assertIs(app.execute(BUTTON_DISABLED, "Reset and restart"), True)
        self.assertTrue(app.execute(SET_LABELLED, "Type RESET to confirm", " RESET "))
        self.wait_script(app, BUTTON_DISABLED, lambda disabled: disabled is False, "Reset and restart")
        try:
            app.execute(CLICK_BUTTON, "Reset and restart")
        except Exception:  # noqa: BLE001 (the page may go with the restart)
            pass
        restarted = wait_until(lambda: any("reset_local_data: completed, restarting" in line for line in app.lines()), timeout=60)
        self.assertTrue(restarted, app.lines()[-20:])
        # The saved sign-in went with the reset, and so did the service's session.
        sessions = self.cloud.sessions(EMAIL)
        self.assertTrue(sessions and all(session["endedAt"] is not None for session in sessions), sessions)
        self.assertEqual({session["endReason"] for session in sessions}, {"signed_out"})

    def test_app_lock_turned_on_in_settings_locks_the_next_start(self):
        # The lock outlives the window: the next suites of this world must start unlocked.
        self.addCleanup(remove_master_password)
        app = self.open_signed_in(EMAIL, PASSWORD)
        self.open_profile(app)
        self.assertTrue(app.execute(CLICK_SECTION, "App lock"))
        self.wait_script(app, CLICK_BUTTON, lambda clicked: clicked is True, "Turn on")
        self.assertIs(app.execute(FILL_AND_SUBMIT, [["New master password", MASTER_PASSWORD],
                                                   ["Confirm new master password", MASTER_PASSWORD]]), True)
        self.wait_script(app, BODY_TEXT, lambda text: "App lock is on. Tarnwick will ask for the master password" in text)
        app.close()

        again = self.open()
        self.wait_script(again, HEADING, lambda heading: heading == "Tarnwick is locked", timeout=60)
        self.assertFalse(again.execute(DASHBOARD))
        self.assertIs(again.execute(FILL_AND_SUBMIT, [["Master password", MASTER_PASSWORD]]), True)
        # The saved sign-in is read only after the unlock, and it still holds.
        self.wait_script(again, DASHBOARD, bool, timeout=90)
        self.assertEqual(again.invoke("app_lock_status"), {"enabled": True, "unlocked": True})

    def test_theme_from_another_device_applies_at_the_next_load(self):
        app = self.open_signed_in(EMAIL, PASSWORD)
        self.wait_script(app, ROOT_CLASSES, lambda classes: "dark" not in classes)
        headers = {"Content-Type": "application/json", "X-Client-Type": "desktop", "X-Client-Platform": "linux"}
        login = urllib.request.Request(f"{self.cloud.url}/api/v1/auth/login", method="POST", headers=headers,
                                       data=json.dumps({"email": EMAIL, "password": PASSWORD}).encode())
        with urllib.request.urlopen(login, timeout=10) as answer:
            token = json.loads(answer.read())["data"]["token"]
        patch = urllib.request.Request(f"{self.cloud.url}/api/v1/user-settings", method="PATCH",
                                       headers=dict(headers, Authorization=f"Bearer {token}"),
                                       data=json.dumps({"changes": {"theme": "dark"}}).encode())
        with urllib.request.urlopen(patch, timeout=10) as answer:
            self.assertEqual(json.loads(answer.read())["data"]["preferences"]["theme"], "dark")
        app.reload(timeout=60)
        self.wait_script(app, ROOT_CLASSES, lambda classes: "dark" in classes, timeout=60)


if __name__ == "__main__":
    unittest.main()
