"""The browser sign-in handed back by deep link, in the real window: the provider
button opens the start address in the desktop's browser (a recording one here),
the test walks the stand-in's provider page as that browser would, and hands the
link back with xdg-open. Only a link answering a sign-in this window started is
exchanged, and each code once. A browser that cannot start leaves the address to copy, wrapped
inside the sign-in column."""
import os
import re
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(__file__))
from cloud_world import CloudWorldCase, submit_provider_page, wait_page  # noqa: E402
from deep_link_support import FailingBrowser, RecordingBrowser  # noqa: E402
from harness import wait_until  # noqa: E402
from screen import Screen  # noqa: E402

EMAIL = "grace@example.com"
EXCHANGE = "/api/v1/auth/oauth/exchange"

def walk_provider_page(start_url, email):
    """What the browser does on the stand-in's provider page: choose the account, follow to the link."""
    status, location, _page = submit_provider_page(start_url, email)
    if status != 303:
        raise AssertionError("the provider page did not send the browser on")
    return location


class BrowserSignIn(CloudWorldCase):
    def setUp(self):
        self.browser = RecordingBrowser()
        super().setUp()

    def opened_urls(self):
        return self.browser.urls()

    def start_in_browser(self, app, button="Continue with Google"):
        """Clicks the provider button; answers the address the desktop's browser was given."""
        before = len(self.opened_urls())
        wait_page(app, lambda p: p["auth"], timeout=90)
        Screen(app).press(button, timeout=90)
        self.assertTrue(wait_until(lambda: len(self.opened_urls()) > before, timeout=60), "no browser was opened")
        url = self.opened_urls()[-1]
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(url).query)
        self.assertTrue(url.startswith(self.cloud.url + "/api/v1/auth/oauth/google/start?"), url)
        self.assertEqual(query["client"], ["desktop"])
        self.assertGreaterEqual(len(query["state"][0]), 32)
        return url

    def hand_back(self, link):
        # As on a GNOME desktop, xdg-open hands the link to GIO, which reads the handler's
        # quoted Exec line (xdg-open's own generic reader cannot).
        # GIO starts the handler and returns; the handler (a second instance) inherits our
        # output, so it goes to a file: a pipe would make us wait for that instance to end,
        # which under load can outlast any fixed wait. The hand-over is judged by the window.
        with tempfile.TemporaryFile(mode="w+") as output:
            done = subprocess.run(["xdg-open", link], timeout=30, stdout=output, stderr=output,
                                  env=dict(os.environ, **self.env, XDG_CURRENT_DESKTOP="GNOME"))
            output.seek(0)
            self.assertEqual(done.returncode, 0, output.read()[-2000:])

    def exchanges(self):
        return [r for r in self.cloud.requests() if r["path"] == EXCHANGE and r["method"] == "POST"]

    def test_the_provider_button_signs_in_through_the_browser_and_a_redelivered_link_is_exchanged_once(self):
        self.cloud.seed_user(EMAIL, "unused password 1", identities=[{"provider": "google", "email": EMAIL}])
        app = self.open()
        start = self.start_in_browser(app)
        link = walk_provider_page(start, EMAIL)
        self.assertTrue(link.startswith("tarnwick://oauth/callback?"), link)
        self.hand_back(link)
        wait_page(app, lambda p: p["dashboard"], timeout=60)
        self.assertTrue(app.invoke("secret_get", {"key": "uat_refresh_token"}))

        app.reload(timeout=60)
        # The reloaded page listens for links once it is up; a round trip through the bridge
        # comes after its listen calls. A link sent sooner would be lost, proving nothing.
        wait_page(app, lambda p: p["dashboard"], timeout=60)
        app.invoke("get_app_version")
        self.hand_back(link)
        # Links reach the page in order: once a later one that no sign-in awaits has been
        # refused, the redelivered one was dealt with before it.
        later = re.sub(r"exchangeCode=[^&]+", "exchangeCode=later0code", re.sub(r"state=[^&]+", "state=" + "e" * 64, link))
        self.hand_back(later)
        wait_page(app, lambda p: "Sign-in failed" in p["text"], timeout=60)
        self.assertEqual(len(self.exchanges()), 1, self.exchanges())
        code = urllib.parse.parse_qs(urllib.parse.urlsplit(link).query)["exchangeCode"][0]
        self.assertFalse([line for line in app.lines() + app.error_lines() if code in line])

    def test_an_unknown_account_goes_on_to_registration(self):
        app = self.open()
        link = walk_provider_page(self.start_in_browser(app), "new@example.com")
        self.hand_back(link)
        shown = wait_page(app, lambda p: p["path"] == "/auth/oauth/register" and "Complete your registration" in p["text"])
        self.assertIn("Complete registration", shown["text"])

    def test_links_this_window_did_not_ask_for_are_not_exchanged(self):
        self.cloud.seed_user(EMAIL, "unused password 1", identities=[{"provider": "google", "email": EMAIL}])
        app = self.open()
        start = self.start_in_browser(app)
        link = walk_provider_page(start, EMAIL)
        foreign = re.sub(r"state=[^&]+", "state=" + "f" * 64, link)
        self.hand_back(foreign)
        wait_page(app, lambda p: "Sign-in failed" in p["text"], timeout=30)
        self.assertEqual(self.exchanges(), [])
        app.close()

        # A fresh start with a link on its command line: no sign-in is pending in it.
        started = self.open(args=[link])
        # The link it started with is refused on the screen once the page has read it.
        wait_page(started, lambda p: p["auth"] and "Sign-in failed" in p["text"], timeout=90)
        self.assertEqual(self.exchanges(), [])

    def test_a_browser_that_cannot_start_leaves_the_address_to_copy_wrapped_in_its_column(self):
        FailingBrowser()
        app = self.open()
        screen = Screen(app)
        screen.size_window(1024, 700)  # the window's narrowest
        wait_page(app, lambda p: p["auth"], timeout=90)
        screen.press("Continue with Google", timeout=90)
        # the alert comes under the buttons, below the window's fold: the wheel brings it into sight
        address = screen.seen('[aria-label="Sign-in address"]', timeout=60)
        screen.shows("Tarnwick could not open your browser. Open this address in your browser to continue:", ".auth-providers")
        self.assertTrue(address["text"].strip().startswith(self.cloud.url + "/api/v1/auth/oauth/google/start?"), address["text"])
        # The address wraps inside the column of the sign-in buttons: none of it runs out of its box.
        column = screen.seen(".auth-providers")["box"]
        box = address["box"]
        self.assertLessEqual(box["left"] + box["width"], column["left"] + column["width"] + 0.5, f"{box} runs out of {column}")
        runs_out = app.execute("const e = document.querySelector('[aria-label=\"Sign-in address\"]'); return e.scrollWidth - e.clientWidth;")
        self.assertLessEqual(runs_out, 1, "the address runs out of its box")
        lines = app.execute("const e = document.querySelector('[aria-label=\"Sign-in address\"]'); const c = getComputedStyle(e);"
                            " const line = parseFloat(c.lineHeight) || parseFloat(c.fontSize) * 1.2;"
                            " return e.getBoundingClientRect().height / line;")
        self.assertGreater(lines, 1.5, "the address is on one line: it did not need to wrap, so this proves nothing")
        screen.picture("sign-in-browser-failed")


if __name__ == "__main__":
    unittest.main()
