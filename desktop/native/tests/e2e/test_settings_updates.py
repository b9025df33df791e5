"""Update prompts in the real window, against a local update server: an offer
shows the workspace card and the box on "Updates & about", installing it into a
stand-in application image is refused because the test build has no updater
key, and a required update shows a dialog that Escape leaves open and whose
"Quit" ends the program."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import wait_until  # noqa: E402
from settings_world import EMAIL, PASSWORD, SETTLED, WATCH_PAGE, SettingsCase  # noqa: E402
from screen import Screen  # noqa: E402
from update_server import OFFERED_VERSION, UpdateServer  # noqa: E402

UNVERIFIED = "The update couldn't be verified, so it wasn't installed."
REQUIRED = "[role=alertdialog]"


class UpdatePrompts(SettingsCase):
    def serve(self, mandatory=False):
        server = UpdateServer(mandatory=mandatory)
        self.addCleanup(server.close)
        return server

    def test_offer_shows_card_and_page_box_and_an_unverified_install_is_refused(self):
        server = self.serve()
        image = os.path.join(server.dir, "Tarnwick.AppImage")
        with open(image, "wb") as out:
            out.write(b"old image")
        os.chmod(image, 0o755)
        self.cloud.seed_user(EMAIL, PASSWORD)
        app = self.open_signed_in(EMAIL, PASSWORD, seed=False, env=dict(server.env(), APPIMAGE=image))
        screen = Screen(app)
        card = screen.wait_text('[data-testid="update-card"]', lambda text: "Restart to update" in text, "no update card", timeout=60)
        self.assertIn(f"Tarnwick {OFFERED_VERSION} is available", card)

        self.open_profile(app)
        screen.click("nav[aria-label=Settings] button[data-section]", text="Updates & about")
        screen.seen('[data-testid="update-offer"]', timeout=60)
        # the card lies over the page's own button: put away, as a person would
        screen.click('[data-testid="update-card"] button', text="Dismiss update notification")
        screen.click("button", text="Restart to update…")
        screen.click("[role=dialog] button", text="Save and restart", timeout=60)
        self.assertIn(UNVERIFIED, screen.wait_text("body", lambda text: UNVERIFIED in text, "the install was not refused", timeout=60))
        screen.seen("button", text="Open download page")
        # Refused before anything was fetched or replaced.
        with open(image, "rb") as kept:
            self.assertEqual(kept.read(), b"old image")
        self.assertNotIn("/files/new.AppImage", server.requests())
        self.assertTrue(app.execute_async(SETTLED))
        self.assertFalse([line for line in app.lines() if "restarting" in line])

    def test_required_update_stays_over_escape_and_quit_ends_the_program(self):
        server = self.serve(mandatory=True)
        self.cloud.seed_user(EMAIL, PASSWORD)
        app = self.open_signed_in(EMAIL, PASSWORD, seed=False, env=server.env())
        screen = Screen(app)
        screen.wait_text(REQUIRED, lambda text: f"Tarnwick {OFFERED_VERSION} is required" in text, "no required update", timeout=60)
        app.execute(WATCH_PAGE)
        self.press("Escape")
        # the page has taken the key and drawn what it does about it
        self.wait_script(app, "return window.__keysSeen;", lambda keys: "Escape" in keys)
        self.assertTrue(app.execute_async(SETTLED))
        screen.seen(REQUIRED, timeout=0)  # still shown: Escape did not close it
        screen.click(f"{REQUIRED} button", text="Quit")
        self.assertTrue(app.wait_for_exit(timeout=60), "the program is still running after Quit")
        self.assertTrue(wait_until(lambda: "/files/manifest.json" in server.requests(), timeout=1))


if __name__ == "__main__":
    unittest.main()
