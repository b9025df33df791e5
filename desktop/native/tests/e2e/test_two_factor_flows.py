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
from settings_world import (BODY_TEXT, CLICK_BUTTON, CLICK_IN_DIALOG, CLICK_SECTION, DIALOG_OPEN, EMAIL,  # noqa: E402
                            FILL_AND_SUBMIT, PASSWORD, POLITE, SETTLED, WATCH_PAGE, SettingsCase)

ENROLL = '[data-testid="two-factor-enroll-dialog"]'
REAUTH = '[data-testid="reauth-dialog"]'
SETUP_KEY = "const k = document.querySelector('[data-testid=\"two-factor-setup-key\"]'); return k ? k.textContent : null;"
QR_SVG = f"""
const img = document.querySelector('{ENROLL} [role=img]');
return img ? {{label: img.getAttribute('aria-label'), svg: !!img.querySelector('svg path')}} : null;
"""
CODES = "return [...document.querySelectorAll('[data-testid=\"backup-codes-panel\"] li')].map((li) => li.textContent);"
TICK = "const c = document.querySelector('[data-testid=\"backup-codes-panel\"] [role=checkbox]'); if (!c) return false; c.click(); return true;"
DONE_DISABLED = f"const b = [...document.querySelectorAll('{ENROLL} button')].find((x) => x.textContent.trim() === 'Done'); return b ? b.disabled : null;"
SECTION_TEXT = "const s = document.querySelector(`[data-testid=\"${arguments[0]}\"]`); return s ? s.innerText : null;"
CODE_FIELD = f"return [...document.querySelectorAll('{REAUTH} label')].some((l) => l.textContent === 'Two-factor code');"
CLICK_ROW = """
const [row, text] = arguments;
const group = document.querySelector(`[role=group][aria-label="${row}"]`);
const b = group && [...group.querySelectorAll('button')].find((x) => x.textContent.trim() === text);
if (!b || b.disabled) return false; b.click(); return true;
"""
ROW_TEXT = "const g = document.querySelector(`[role=group][aria-label=\"${arguments[0]}\"]`); return g ? g.innerText : null;"
LOGOUT = "window.__tarnwickTest.stores.useAuthStore.getState().logout(); return true;"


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
        self.assertTrue(app.execute(CLICK_SECTION, "Sign-in & security"))
        self.wait_script(app, SECTION_TEXT, lambda text: text and "Authenticator app" in text, "two-factor-section")

    def confirm_password(self, app, code=None):
        self.wait_script(app, DIALOG_OPEN, bool, REAUTH)
        fields = [["Password", PASSWORD]] + ([["Two-factor code", code]] if code else [])
        self.assertIs(app.execute(FILL_AND_SUBMIT, fields), True)

    def set_up_two_factor(self, app, save_to=None):
        """Set up through the dialog; answers the shown key and the ten codes (saved to a file first when asked)."""
        self.wait_script(app, CLICK_ROW, lambda clicked: clicked is True, "Authenticator app", "Set up")
        self.confirm_password(app)
        self.wait_script(app, DIALOG_OPEN, bool, ENROLL)
        qr = self.wait_script(app, QR_SVG, lambda found: found and found["svg"])
        self.assertEqual(qr["label"], "QR code for adding Tarnwick to your authenticator app")
        key = app.execute(SETUP_KEY)
        self.assertRegex(key, r"^([A-Z2-7]{4} ){7}[A-Z2-7]{4}$")
        code = totp(key)
        self.assertIs(app.execute(FILL_AND_SUBMIT, [["2. Enter the 6-digit code from the app", f"{code[:3]} {code[3:]}"]]), True)
        codes = self.wait_script(app, CODES, lambda found: len(found) == 10)
        for one in codes:
            self.assertRegex(one, r"^[A-Z0-9]{4}-[A-Z0-9]{4}$")
        self.assertIs(app.execute(DONE_DISABLED), True)
        app.execute(WATCH_PAGE)
        self.press("Escape")
        # the page has taken the key and drawn what it does about it
        self.wait_script(app, "return window.__keysSeen;", lambda keys: "Escape" in keys)
        self.assertTrue(app.execute_async(SETTLED))
        self.assertTrue(app.execute(DIALOG_OPEN, ENROLL), "Escape closed the dialog before the codes were saved")
        if save_to:
            before = visible_windows()
            self.assertTrue(app.execute(CLICK_BUTTON, "Download .txt"))
            choose_file_in_native_dialog(before, save_to, first_key="ctrl+a")
            self.wait_script(app, BODY_TEXT, lambda text: "Backup codes file saved" in text)
        self.assertTrue(app.execute(TICK))
        self.wait_script(app, DONE_DISABLED, lambda disabled: disabled is False)
        self.assertTrue(app.execute(CLICK_IN_DIALOG, "Done"))
        self.wait_script(app, DIALOG_OPEN, lambda open_: not open_, ENROLL)
        self.wait_script(app, SECTION_TEXT, lambda text: text and "10 of 10 left" in text and "Turn off" in text, "two-factor-section")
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
        app.execute(FILL_AND_SUBMIT, [["Email", EMAIL], ["Password", PASSWORD]])
        wait_page(app, lambda p: "2FA Code" in p["text"])
        # The code that turned it on is spent; a backup code from the saved file signs in once.
        app.execute(FILL_AND_SUBMIT, [["2FA Code", codes[0]]])
        wait_page(app, lambda p: p["dashboard"], timeout=60)
        self.open_security(app)
        self.wait_script(app, SECTION_TEXT, lambda text: text and "9 of 10 left" in text, "two-factor-section")

    def test_turning_off_with_a_confirmation_earned_without_a_code_asks_again_with_the_code_field(self):
        self.app = app = self.open_signed_in(EMAIL, PASSWORD)
        self.open_security(app)
        _key, codes = self.set_up_two_factor(app)
        self.cloud.control("DELETE", "/requests")
        self.wait_script(app, CLICK_ROW, lambda clicked: clicked is True, "Authenticator app", "Turn off")
        self.wait_script(app, CLICK_IN_DIALOG, lambda clicked: clicked is True, "Continue")
        self.wait_script(app, DIALOG_OPEN, bool, REAUTH)
        self.assertTrue(self.wait_script(app, CODE_FIELD, bool))
        self.assertFalse([r for r in self.cloud.requests() if r["path"] == "/api/v1/users/me/2fa/disable"],
                         "the password-only confirmation was sent for turning off")
        self.confirm_password(app, codes[1])
        self.wait_script(app, POLITE, lambda text: text == "Two-factor authentication is off")
        self.wait_script(app, SECTION_TEXT, lambda text: text and "Set up" in text and "Off" in text, "two-factor-section")
        status, body = self.http("POST", "/auth/login", {"email": EMAIL, "password": PASSWORD})
        self.assertEqual(status, 200)
        self.assertTrue(body["data"].get("token"))

    def test_link_opens_the_link_page_in_the_browser_and_shows_linked_once_the_window_has_focus(self):
        self.app = app = self.open_signed_in(EMAIL, PASSWORD)
        self.open_security(app)
        self.wait_script(app, ROW_TEXT, lambda text: text and "Not linked" in text, "GitHub")
        before = len(self.browser.urls())
        self.assertTrue(app.execute(CLICK_ROW, "GitHub", "Link"))
        self.confirm_password(app)
        self.assertTrue(wait_until(lambda: len(self.browser.urls()) > before, timeout=60), "no browser was opened")
        url = self.browser.urls()[-1]
        self.assertTrue(url.startswith(f"{self.cloud.url}/api/v1/auth/oauth/github/link?flow="), url)
        self.wait_script(app, ROW_TEXT, lambda text: text and "Finish linking GitHub in your browser." in text, "GitHub")

        focus_root_window()
        status, _location, finished = submit_provider_page(url, "ada@github.example")
        self.assertEqual(status, 200)
        self.assertIn("GitHub is linked to your Tarnwick account.", finished)
        # nothing tells the page of the browser's end but the window's focus
        self.assertIn("Not linked", app.execute(ROW_TEXT, "GitHub"))
        keyboard.focus(keyboard.window_ids("Tarnwick")[0])
        # A web view driven by WebDriver counts as focused throughout, so the X focus coming back
        # never reaches the page as an event; it gets the one a user's window would get.
        app.execute("window.dispatchEvent(new FocusEvent('focus')); return true;")
        row = self.wait_script(app, ROW_TEXT, lambda text: text and "Signed in as ada@github.example" in text, "GitHub")
        self.assertIn("Linked", row)
        self.assertNotIn("Finish linking GitHub", row)


if __name__ == "__main__":
    unittest.main()
