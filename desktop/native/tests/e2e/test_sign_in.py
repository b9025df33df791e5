"""Signing up, in and out of the cloud stand-in in the real window: the refresh
token lives only in the keyring, a restart opens the workspace without the
form, and signing out ends the stand-in's session and empties the keyring."""
import json
import os
import sys
import unittest
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(__file__))
from cloud_world import CloudWorldCase, page, sign_in, wait_page  # noqa: E402
from harness import wait_until  # noqa: E402
from screen import Screen  # noqa: E402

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

# The sign-in, sign-up and reset pages: the fields a user fills are in it.
AUTH = '[data-testid="auth-page"]'

LOGOUT = "window.__tarnwickTest.stores.useAuthStore.getState().logout(); return true;"


class SignIn(CloudWorldCase):

    def keyring_token(self, app):
        return app.invoke("secret_get", {"key": "uat_refresh_token"})

    def mismatched_passwords_as_a_user_sees_them(self, screen):
        """The account type shows its choice, one a line; passwords typed with real keys (Shift
        kept) that differ give an error that reads as one."""
        screen.seen('[role="radio"][data-state="checked"] .tw-radio__dot')
        choices = [screen.seen(".auth-radio", text)["box"] for text in ("Individual", "Organization")]
        self.assertGreaterEqual(choices[1]["top"], choices[0]["top"] + choices[0]["height"] - 0.5, "the choices run together")
        typed = "Pass_{word}1"
        screen.click_into("#sign-up-password")
        screen.type_text(typed)
        screen.wait_value("#sign-up-password", typed)
        screen.click_into("#sign-up-confirm")
        screen.type_text(typed + "2")
        screen.wait_value("#sign-up-confirm", typed + "2")
        screen.click('button[type="submit"]', "Create Account")
        screen.wait_text('[role="alert"]', lambda t: t == "Passwords do not match", "no mismatch error")
        look = screen.app.execute("""
            const alert = [...document.querySelectorAll('[role="alert"]')].find((a) => a.innerText.trim() === 'Passwords do not match');
            const body = getComputedStyle(alert.closest('form'));
            return {color: getComputedStyle(alert).color, body: body.color};""")
        self.assertNotEqual(look["color"], look["body"], "the error looks like body text")
        screen.picture("sign-up-mismatch")

    def test_sign_up_sign_in_restart_and_sign_out(self):
        app = self.open()
        wait_page(app, lambda p: p["auth"] and "Sign In" in p["text"], timeout=90)
        screen = Screen(app)
        screen.press("Sign up")
        wait_page(app, lambda p: "Signup & Get Started!" in p["text"])
        self.mismatched_passwords_as_a_user_sees_them(screen)
        screen.fill_form([["Full Name", "Ada Lovelace"], ["Email", EMAIL],
                          ["Password", PASSWORD], ["Confirm Password", PASSWORD]], AUTH)
        wait_page(app, lambda p: "Registration successful! Please check your email" in p["alerts"])
        self.assertTrue(self.cloud.wait_mail(EMAIL), self.cloud.lines)

        screen.press("Sign in")
        shown = sign_in(app, EMAIL, PASSWORD)
        self.assertEqual(shown["path"], "/dashboard")
        refresh = self.keyring_token(app)
        self.assertTrue(refresh, "the keyring holds no refresh token")
        stored = app.execute_async(STORED_TEXT)
        self.assertNotIn(refresh, stored)
        # The profile lands in the record after the store's write delay.
        record = wait_until(lambda: (r := app.execute_async(AUTH_RECORD)) and EMAIL in r and r, timeout=60)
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


    def test_two_factor_sign_in_refuses_a_wrong_code_then_takes_the_authenticator_code(self):
        self.cloud.seed_user(EMAIL, PASSWORD, twoFactor=True)
        app = self.open()
        wait_page(app, lambda p: p["auth"] and "Sign In" in p["text"], timeout=90)
        screen = Screen(app)
        screen.fill_form([["Email", EMAIL], ["Password", PASSWORD]], AUTH)
        wait_page(app, lambda p: "2FA Code" in p["text"])
        screen.fill_form([["2FA Code", "000000"]], AUTH)
        refused = wait_page(app, lambda p: p["alerts"] != "")
        self.assertFalse(refused["dashboard"])
        screen.fill_form([["2FA Code", self.cloud.totp(EMAIL)]], AUTH)
        wait_page(app, lambda p: p["dashboard"])

    def test_the_mailed_reset_link_sets_a_new_password_and_the_old_one_stops_working(self):
        new_password = "a brand new secret"
        self.cloud.seed_user(EMAIL, PASSWORD)
        app = self.open()
        wait_page(app, lambda p: p["auth"] and "Sign In" in p["text"], timeout=90)
        screen = Screen(app)
        screen.press("Forgot password?")
        wait_page(app, lambda p: "Send Reset Link" in p["text"])
        screen.fill_form([["Email", EMAIL]], AUTH)
        mail = self.cloud.wait_mail(EMAIL)
        self.assertTrue(mail, self.cloud.lines)
        link = urllib.parse.urlsplit(mail[2])
        self.assertEqual(link.path, "/reset-password")
        # The mail links to the web origin; the window opens the same page of its own.
        app.navigate("app://localhost/reset-password?" + link.query)
        wait_page(app, lambda p: "Choose a new password" in p["text"])
        self.assertEqual(page(app)["search"], "", "the link's token stays in the address")
        screen.fill_form([["New password", new_password], ["Confirm new password", new_password]], ".auth-page")
        wait_page(app, lambda p: p["path"] == "/auth" and "Password reset" in p["text"] and "Sign In" in p["text"])

        screen.fill_form([["Email", EMAIL], ["Password", PASSWORD]], AUTH)
        self.assertTrue(wait_until(lambda: [r for r in self.cloud.requests() if r["path"] == "/api/v1/auth/login"]),
                        self.cloud.requests())
        refused = wait_page(app, lambda p: p["alerts"] != "")
        self.assertFalse(refused["dashboard"])
        sign_in(app, EMAIL, new_password)

    def test_a_session_the_service_ended_signs_the_window_out_with_a_notice(self):
        app = self.open_signed_in(EMAIL, PASSWORD)
        # A password reset elsewhere ends every session of the account.
        self.post("/api/v1/auth/forgot-password", {"email": EMAIL})
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.cloud.wait_mail(EMAIL)[2]).query)
        self.post("/api/v1/auth/reset-password/confirm",
                  {"email": EMAIL, "token": query["token"][0], "newPassword": "a brand new secret"})
        app.reload(timeout=60)
        wait_page(app, lambda p: p["auth"] and "You were signed out" in p["text"])
        self.assertIsNone(app.invoke("secret_get", {"key": "uat_refresh_token"}))

    def post(self, path, body):
        request = urllib.request.Request(self.cloud.url + path, method="POST", data=json.dumps(body).encode(),
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.loads(answer.read())


class ShortSession(CloudWorldCase):
    # A token that lives 66 s is renewed about 6 s after it was issued.
    access_token_seconds = 66

    def test_a_short_lived_token_is_renewed_once_before_it_expires(self):
        app = self.open_signed_in(EMAIL, PASSWORD)
        refreshes = lambda: [r for r in self.cloud.requests()  # noqa: E731
                             if r["path"] == "/api/v1/auth/refresh" and r["method"] == "POST"]
        self.assertTrue(wait_until(lambda: len(refreshes()) >= 1, timeout=60), self.cloud.requests())
        # A second renewal of the same token would have left before a request the page sends now.
        app.execute_async("const done = arguments[1]; fetch(arguments[0] + '/api/v1/after-renewal')"
                          ".then(() => done(true), () => done(false));", self.cloud.url)
        self.assertTrue(wait_until(lambda: [r for r in self.cloud.requests() if r["path"] == "/api/v1/after-renewal"], timeout=60))
        self.assertEqual(len(refreshes()), 1)
        self.assertEqual(refreshes()[0]["status"], 200)
        self.assertTrue(page(app)["dashboard"])


if __name__ == "__main__":
    unittest.main()
