"""Two-factor sign-in and sign-in methods in the real window, signed in to the cloud
stand-in: setting up the authenticator app (the SVG QR code, the grouped key, a code
computed here from that key), the backup codes held until ticked and saved through the
real save dialog answered by keys, the next sign-in asking for a code, turning off with a
confirmation earned without a code asking again with the code field, and "Link" opening
the stand-in's link page in the desktop's (recording) browser, shown as "Linked" once the
window has the focus again."""
import base64
import hashlib
import hmac
import os
import struct
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import keyboard  # noqa: E402
from cloud_world import submit_provider_page, wait_page  # noqa: E402
from connection_world import choose_file_in_native_dialog, visible_windows  # noqa: E402
from deep_link_support import RecordingBrowser, focus_root_window  # noqa: E402
from harness import screenshot_on_failure, wait_until  # noqa: E402
from screen import Screen  # noqa: E402
from settings_world import EMAIL, PASSWORD, POLITE, SECTION, SETTLED, WATCH_PAGE, SettingsCase  # noqa: E402

ENROLL = '[data-testid="two-factor-enroll-dialog"]'
REAUTH = '[data-testid="reauth-dialog"]'
SECTION_2FA = '[data-testid="two-factor-section"]'
CODES = '[data-testid="backup-codes-panel"] ul[aria-label="Backup codes"]'
TICK = '[data-testid="backup-codes-panel"] [role=checkbox]'
# The QR code a user scans: its name and whether it is drawn as an SVG.
QR_SVG = f"""
const img = document.querySelector('{ENROLL} [role=img]');
return img ? {{label: img.getAttribute('aria-label'), svg: !!img.querySelector('svg path')}} : null;
"""
AUTH = '[data-testid="auth-page"]'
LOGOUT = "window.__tarnwickTest.stores.useAuthStore.getState().logout(); return true;"


def row(name):
    """A sign-in method's row (Authenticator app, GitHub, ...)."""
    return f'[role=group][aria-label="{name}"]'


def totp(key, at=None):
    """The authenticator app's code of a base32 key at a time (30-second steps, HMAC-SHA1)."""
    secret = base64.b32decode(key.replace(" ", "").upper() + "=" * (-len(key.replace(" ", "")) % 8))
    counter = struct.pack(">Q", int((time.time() if at is None else at) // 30))
    mac = hmac.new(secret, counter, hashlib.sha1).digest()
    offset = mac[-1] & 0x0F
    return f"{(struct.unpack('>I', mac[offset:offset + 4])[0] & 0x7FFFFFFF) % 1000000:06d}"


class TwoFactorFlows(SettingsCase):
    def setUp(self):
        self.browser = RecordingBrowser()
        super().setUp()
        self.app = None

    def tearDown(self):
        if self.app is not None:
            screenshot_on_failure(self, self.app)

    def open_security(self, app):
        self.open_profile(app)
        self.screen = Screen(app)
        self.screen.click(SECTION, "Sign-in & security")
        self.screen.wait_text(SECTION_2FA, lambda text: "Authenticator app" in text, "no two-factor section")

    def confirm_password(self, app, code=None):
        self.screen.seen(REAUTH, timeout=60)
        fields = [["Password", PASSWORD]] + ([["Two-factor code", code]] if code else [])
        self.screen.fill_form(fields, REAUTH)

    def set_up_two_factor(self, app, save_to=None):
        """Set up through the dialog; answers the shown key and the ten codes (saved to a file first when asked)."""
        screen = self.screen
        screen.press("Set up", row("Authenticator app"))
        self.confirm_password(app)
        screen.seen(ENROLL, timeout=60)
        screen.painted(f"{ENROLL} [role=img]")
        qr = self.wait_script(app, QR_SVG, lambda found: found and found["svg"])
        self.assertEqual(qr["label"], "QR code for adding Tarnwick to your authenticator app")
        key = screen.read('[data-testid="two-factor-setup-key"]').strip()
        self.assertRegex(key, r"^([A-Z2-7]{4} ){7}[A-Z2-7]{4}$")
        code = totp(key)
        screen.fill_form([["2. Enter the 6-digit code from the app", f"{code[:3]} {code[3:]}"]], ENROLL)
        codes = screen.wait_text(CODES, lambda text: len(text.split()) == 10, "no ten backup codes", timeout=60).split()
        for one in codes:
            self.assertRegex(one, r"^[A-Z0-9]{4}-[A-Z0-9]{4}$")
        screen.seen("button", "Done", ENROLL)
        self.assertIn("problem", screen.locate("button", "Done", ENROLL, enabled=True), "Done was enabled before the codes were saved")
        app.execute(WATCH_PAGE)
        self.press("Escape")
        # the page has taken the key and drawn what it does about it
        self.wait_script(app, "return window.__keysSeen;", lambda keys: "Escape" in keys)
        self.assertTrue(app.execute_async(SETTLED))
        self.assertNotIn("problem", screen.locate(ENROLL), "Escape closed the dialog before the codes were saved")
        if save_to:
            before = visible_windows()
            screen.press("Download .txt", ENROLL)
            choose_file_in_native_dialog(before, save_to, first_key="ctrl+a")
            screen.shows("Backup codes file saved")
        screen.click(TICK)
        screen.press("Done", ENROLL)
        self.assertTrue(wait_until(lambda: "problem" in screen.locate(ENROLL), 60.0, 0.2), "the set-up dialog stayed")
        screen.wait_text(SECTION_2FA, lambda text: "10 of 10 left" in text and "Turn off" in text, "the section does not count ten codes")
        return key.replace(" ", ""), codes

    def test_set_up_save_the_codes_and_the_next_sign_in_asks_for_a_code(self):
        self.app = app = self.open_signed_in(EMAIL, PASSWORD)
        self.open_security(app)
        folder = tempfile.mkdtemp(prefix="tarnwick-codes.", dir=os.environ.get("TARNWICK_E2E_WORLD"))
        target = os.path.join(folder, "my-codes.txt")
        key, codes = self.set_up_two_factor(app, save_to=target)
        with open(target, encoding="utf-8") as saved:
            lines = saved.read().split("\n")
        self.assertEqual(lines[:2], ["Tarnwick backup codes", f"Account: {EMAIL}"])
        self.assertEqual(lines[-11:], codes + [""])
        status, body = self.http("POST", "/auth/login", {"email": EMAIL, "password": PASSWORD})
        self.assertEqual((status, body["data"].get("requiresTwoFactor")), (200, True))

        app.execute(LOGOUT)
        wait_page(app, lambda p: p["auth"] and "Sign In" in p["text"], timeout=60)
        self.screen.fill_form([["Email", EMAIL], ["Password", PASSWORD]], AUTH)
        wait_page(app, lambda p: "2FA Code" in p["text"])
        # The code that turned it on is spent; a backup code from the saved file signs in once.
        self.screen.fill_form([["2FA Code", codes[0]]], AUTH)
        wait_page(app, lambda p: p["dashboard"], timeout=60)
        self.open_security(app)
        self.screen.wait_text(SECTION_2FA, lambda text: "9 of 10 left" in text, "the spent backup code is still counted")

    def test_turning_off_with_a_confirmation_earned_without_a_code_asks_again_with_the_code_field(self):
        self.app = app = self.open_signed_in(EMAIL, PASSWORD)
        self.open_security(app)
        _key, codes = self.set_up_two_factor(app)
        self.cloud.control("DELETE", "/requests")
        self.screen.press("Turn off", row("Authenticator app"))
        self.screen.press("Continue", "[role=dialog], [role=alertdialog]")
        self.screen.seen(REAUTH, timeout=60)
        self.screen.seen(self.screen.field("Two-factor code", REAUTH))
        self.assertFalse([r for r in self.cloud.requests() if r["path"] == "/api/v1/users/me/2fa/disable"],
                         "the password-only confirmation was sent for turning off")
        self.confirm_password(app, codes[1])
        self.wait_script(app, POLITE, lambda text: text == "Two-factor authentication is off")
        self.screen.wait_text(SECTION_2FA, lambda text: "Set up" in text and "Off" in text, "two-factor is not shown off")
        status, body = self.http("POST", "/auth/login", {"email": EMAIL, "password": PASSWORD})
        self.assertEqual(status, 200)
        self.assertTrue(body["data"].get("token"))

    def test_link_opens_the_link_page_in_the_browser_and_shows_linked_once_the_window_has_focus(self):
        self.app = app = self.open_signed_in(EMAIL, PASSWORD)
        self.open_security(app)
        self.screen.wait_text(row("GitHub"), lambda text: "Not linked" in text, "GitHub is not shown unlinked")
        before = len(self.browser.urls())
        self.screen.press("Link", row("GitHub"))
        self.confirm_password(app)
        self.assertTrue(wait_until(lambda: len(self.browser.urls()) > before, timeout=60), "no browser was opened")
        url = self.browser.urls()[-1]
        self.assertTrue(url.startswith(f"{self.cloud.url}/api/v1/auth/oauth/github/link?flow="), url)
        self.screen.wait_text(row("GitHub"), lambda text: "Finish linking GitHub in your browser." in text, "no hint to finish in the browser")

        focus_root_window()
        status, _location, finished = submit_provider_page(url, "ada@github.example")
        self.assertEqual(status, 200)
        self.assertIn("GitHub is linked to your Tarnwick account.", finished)
        # nothing tells the page of the browser's end but the window's focus
        self.assertIn("Not linked", self.screen.read(row("GitHub")))
        keyboard.focus(keyboard.window_ids("Tarnwick")[0])
        # A web view driven by WebDriver counts as focused throughout, so the X focus coming back
        # never reaches the page as an event; it gets the one a user's window would get.
        app.execute("window.dispatchEvent(new FocusEvent('focus')); return true;")
        shown = self.screen.wait_text(row("GitHub"), lambda text: "Signed in as ada@github.example" in text, "GitHub is not shown linked")
        self.assertIn("Linked", shown)
        self.assertNotIn("Finish linking GitHub", shown)


if __name__ == "__main__":
    unittest.main()
