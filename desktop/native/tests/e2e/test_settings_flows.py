"""Settings in the real window, signed in to the cloud stand-in: Ctrl+, opens
Profile, the filter, a name discarded by Escape and saved with Ctrl+S, the
theme applied at once, and a theme chosen on another device applied at the
next load."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from settings_world import (BODY_TEXT, BUTTON_DISABLED, CLICK_BUTTON, CLICK_IN_DIALOG, CLICK_ROW_BUTTON,  # noqa: E402
                            CLICK_SECTION, CLICK_CHOICE, DIALOG_OPEN, EMAIL, FIELD_VALUE, FILL_AND_SUBMIT, NAME,
                            NAV_SECTIONS, PASSWORD, POLITE, ROOT_CLASSES, ROW_BUTTONS, SET_FIELD, SETTLED, WATCH_PAGE,
                            SettingsCase)

# arguments[0]: the option's text in the "Organization" select.
CHOOSE_ORGANIZATION = """
const select = document.querySelector('select[aria-label="Organization"]');
const option = select && [...select.options].find((o) => o.textContent === arguments[0]);
if (!option) return false;
Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, option.value);
select.dispatchEvent(new Event('change', {bubbles: true}));
return true;
"""
SELECTED_ORG = "const o = sessionStorage.getItem('org'); return o ? JSON.parse(o).name : null;"


class SettingsFlows(SettingsCase):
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

    def test_switching_organization_reloads_into_the_other_one(self):
        self.cloud.seed_user("grace@example.com", "another long password", accountType="organization",
                             organizationName="Hopper Labs")
        self.cloud.seed_user(EMAIL, PASSWORD, fullName="Ada")
        self.cloud.join_organization(EMAIL, "grace@example.com")
        app = self.open_signed_in(EMAIL, PASSWORD, seed=False)
        self.open_profile(app)
        self.assertTrue(app.execute(CLICK_SECTION, "Overview"))
        self.wait_script(app, BODY_TEXT, lambda text: "Active organization" in text and "Ada" in text)
        app.execute("window.__beforeSwitch = true; return null;")
        app.execute(WATCH_PAGE)
        # Choosing the organisation already worked in changes nothing.
        self.assertTrue(app.execute(CHOOSE_ORGANIZATION, "Ada"))
        self.assertTrue(app.execute_async(SETTLED))
        self.assertEqual(app.execute(SELECTED_ORG), "Ada")
        self.assertTrue(app.execute("return window.__beforeSwitch === true && !window.__leaving;"), "the page reloaded")

        self.assertTrue(app.execute(CHOOSE_ORGANIZATION, "Hopper Labs"))
        # A new document: the mark set before the switch is gone.
        self.wait_script(app, "return window.__beforeSwitch === undefined && !!document.querySelector('[data-testid=dashboard-page]');",
                         bool, timeout=60)
        self.assertEqual(app.execute(SELECTED_ORG), "Hopper Labs")
        self.open_profile(app)
        self.assertTrue(app.execute(CLICK_SECTION, "Overview"))
        # Worked in as a member now: the owner is named, and the select holds the new one.
        owner = ("const dt = [...document.querySelectorAll('dt')].find((e) => e.textContent === 'Owner');"
                 " return dt ? dt.nextElementSibling.textContent : null;")
        self.wait_script(app, owner, lambda name: name == "grace")
        chosen = "const s = document.querySelector('select[aria-label=\"Organization\"]'); return s.selectedOptions[0].textContent;"
        self.assertEqual(app.execute(chosen), "Hopper Labs")

    def test_theme_from_another_device_applies_at_the_next_load(self):
        app = self.open_signed_in(EMAIL, PASSWORD)
        self.wait_script(app, ROOT_CLASSES, lambda classes: "dark" not in classes)
        token = self.http("POST", "/auth/login", {"email": EMAIL, "password": PASSWORD})[1]["data"]["token"]
        status, body = self.http("PATCH", "/user-settings", {"changes": {"theme": "dark"}}, token)
        self.assertEqual((status, body["data"]["preferences"]["theme"]), (200, "dark"))
        app.reload(timeout=60)
        self.wait_script(app, ROOT_CLASSES, lambda classes: "dark" in classes, timeout=60)


if __name__ == "__main__":
    unittest.main()
