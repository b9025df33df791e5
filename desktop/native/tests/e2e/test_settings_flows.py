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
import keyboard  # noqa: E402
from cloud_world import CloudWorldCase  # noqa: E402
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
