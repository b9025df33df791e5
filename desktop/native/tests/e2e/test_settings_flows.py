"""Settings in the real window, signed in to the cloud stand-in, read and worked as a user does
(screen.Screen: what is seen, real clicks and keys): Ctrl+, opens Profile, whose "Verified" mark
keeps its own size beside the address, the filter, a name discarded by Escape and saved with Ctrl+S,
the theme applied at once, a password changed and sessions signed out, the organisation overview
with its id on a line under its name and a switch into another organisation, and a theme chosen on
another device applied at the next load."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from screen import ON_SCREEN, Screen  # noqa: E402
from settings_world import (EMAIL, NAME, NAV_SECTIONS, PASSWORD, POLITE, ROOT_CLASSES, SECTION, SETTLED,  # noqa: E402
                            WATCH_PAGE, SettingsCase)

ORGANIZATION = 'select[aria-label="Organization"]'
SELECTED_ORG = "const o = sessionStorage.getItem('org'); return o ? JSON.parse(o).name : null;"
DIALOGS = '[role="dialog"], [role="alertdialog"]'
# The organisation's name and its id hint in the overview: the boxes of the name's text and of the hint.
NAME_AND_HINT = """
const dd = [...document.querySelectorAll('.tw-definitions dd')].find((d) => d.querySelector('small'));
if (!dd) return null;
const range = document.createRange();
range.selectNodeContents(dd.firstChild);
const name = range.getBoundingClientRect(), hint = dd.querySelector('small').getBoundingClientRect();
return {name: dd.firstChild.textContent, nameBottom: name.bottom, nameRight: name.right, hintTop: hint.top, hintLeft: hint.left};
"""
# What a user reads beside "Owner" in the overview.
OWNER = ON_SCREEN + """
const dt = [...document.querySelectorAll('dt')].find((e) => seenText(e) === 'Owner');
return dt ? seenText(dt.nextElementSibling) : null;
"""


class SettingsFlows(SettingsCase):
    def test_profile_filter_escape_save_and_theme(self):
        app = self.open_signed_in(EMAIL, PASSWORD)
        screen = Screen(app)
        self.open_profile(app)
        # The address's "Verified" mark is a small pill beside the field, not a bar across it.
        pill = screen.seen(".tw-pill", "Verified")["box"]
        field = screen.seen("#profile-email")["box"]
        self.assertLess(pill["width"], 120, f"the Verified mark stretches: {pill}")
        self.assertLess(pill["width"], field["width"] / 3, f"the Verified mark stretches: {pill} beside {field}")
        screen.picture("settings-profile-verified")

        screen.fill('input[aria-label="Find a setting"]', "two factor")
        self.wait_script(app, NAV_SECTIONS, lambda names: names == ["Sign-in & security"])
        screen.fill('input[aria-label="Find a setting"]', "")

        original = app.execute("return document.querySelector(arguments[0]).value;", NAME)
        screen.fill(NAME, "Ada Lovelace")
        screen.shows("You have unsaved changes.")
        self.press("Escape")
        screen.wait_value(NAME, original)
        self.assertEqual(app.execute(POLITE), "Changes discarded")

        screen.fill(NAME, "Ada Lovelace")
        self.press("ctrl+s")
        screen.shows("Changes saved")

        screen.click(SECTION, "Appearance")
        screen.click('[role="radiogroup"][aria-label="Theme"] .tw-choice-card__label', "Dark")
        # At once: before the service has answered.
        self.wait_script(app, ROOT_CLASSES, lambda classes: "dark" in classes, timeout=2.0)

        # The saved name comes back from the service after a new page load.
        app.reload(timeout=60)
        screen.seen('[data-testid="main-layout"]', timeout=60)
        self.open_profile(app)
        screen.wait_value(NAME, "Ada Lovelace")

    def test_password_change_and_signing_out_sessions(self):
        app = self.open_signed_in(EMAIL, PASSWORD)
        screen = Screen(app)
        other = self.http("POST", "/auth/login", {"email": EMAIL, "password": PASSWORD})[1]["data"]
        before = app.invoke("secret_get", {"key": "uat_refresh_token"})
        self.open_profile(app)
        screen.click(SECTION, "Sign-in & security")
        screen.press("Change password")
        screen.seen('[data-testid="password-dialog"]', timeout=60)
        new_password = "battery staple horse"
        screen.fill_form([["Current password", PASSWORD], ["New password", new_password],
                          ["Confirm new password", new_password]], '[data-testid="password-dialog"]')
        screen.shows("Your other sessions were signed out.", timeout=60)
        screen.shows("Password changed at")
        status, body = self.http("GET", "/users/me", token=other["token"])
        self.assertEqual((status, body["code"]), (401, "SESSION_REVOKED"))
        after = app.invoke("secret_get", {"key": "uat_refresh_token"})
        self.assertTrue(after and after != before, "the keyring holds the new refresh token")
        self.assertEqual(self.http("POST", "/auth/refresh", {}, None)[0], 401)

        # Two sessions elsewhere: one signed out from the list, then the rest; the password is asked once.
        for _ in range(2):
            self.http("POST", "/auth/login", {"email": EMAIL, "password": new_password})
        screen.press("Refresh")
        self.wait_script(app, "return document.querySelectorAll('.tw-session-row button').length;", lambda count: count == 2)
        screen.click(".tw-session-row button", "Sign out", enabled=True)
        screen.press("Sign out", DIALOGS)
        screen.seen('[data-testid="reauth-dialog"]', timeout=60)
        screen.fill_form([["Password", new_password]], '[data-testid="reauth-dialog"]')
        screen.shows("Signed out from Settings", timeout=60)
        screen.press("Sign out all other sessions")
        screen.press("Sign out others", DIALOGS)
        screen.shows("Other sessions were signed out at", timeout=60)
        self.assertFalse(app.execute("return !!document.querySelector('[data-testid=reauth-dialog]');"))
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
        screen = Screen(app)
        self.open_profile(app)
        screen.click(SECTION, "Overview")
        screen.shows("Active organization")
        # The organisation's id hint stands on a line of its own under the name, not run into it.
        screen.seen(".tw-definitions dd small")
        shown = self.wait_script(app, NAME_AND_HINT, lambda found: found and found["name"] == "Ada")
        self.assertGreaterEqual(shown["hintTop"], shown["nameBottom"] - 0.5, f"the id hint runs into the name: {shown}")
        screen.picture("settings-organization-overview")
        app.execute("window.__beforeSwitch = true; return null;")
        app.execute(WATCH_PAGE)
        # Picking the organisation already worked in changes nothing.
        screen.choose(ORGANIZATION, "Ada", repick=True)
        self.assertTrue(app.execute_async(SETTLED))
        self.assertEqual(app.execute(SELECTED_ORG), "Ada")
        self.assertTrue(app.execute("return window.__beforeSwitch === true && !window.__leaving;"), "the page reloaded")

        screen.choose(ORGANIZATION, "Hopper Labs")
        # A new document: the mark set before the switch is gone.
        self.wait_script(app, "return window.__beforeSwitch === undefined && !!document.querySelector('[data-testid=dashboard-page]');",
                         bool, timeout=60)
        self.assertEqual(app.execute(SELECTED_ORG), "Hopper Labs")
        self.open_profile(app)
        screen.click(SECTION, "Overview")
        # Worked in as a member now: the owner is named, and the select holds the new one.
        self.wait_script(app, OWNER, lambda name: name == "grace")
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
