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
from settings_world import (BODY_TEXT, CLICK_BUTTON, CLICK_IN_DIALOG, CLICK_SECTION, DIALOG_OPEN, EMAIL,  # noqa: E402
                            PASSWORD, SETTLED, WATCH_PAGE, SettingsCase)
from update_server import OFFERED_VERSION, UpdateServer  # noqa: E402

UNVERIFIED = "The update couldn't be verified, so it wasn't installed."
REQUIRED = "[role=alertdialog]"
BUTTONS = "return [...document.querySelectorAll('button')].map((b) => b.textContent.trim());"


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
        self.wait_script(app, DIALOG_OPEN, bool, '[data-testid="update-card"]', timeout=60)
        card = app.execute("return document.querySelector('[data-testid=\"update-card\"]').innerText;")
        self.assertIn(f"Tarnwick {OFFERED_VERSION} is available", card)
        self.assertIn("Restart to update", card)

        self.open_profile(app)
        self.assertTrue(app.execute(CLICK_SECTION, "Updates & about"))
        self.wait_script(app, DIALOG_OPEN, bool, '[data-testid="update-offer"]')
        self.assertTrue(app.execute(CLICK_BUTTON, "Restart to update…"))
        self.wait_script(app, CLICK_IN_DIALOG, lambda clicked: clicked is True, "Save and restart")
        self.wait_script(app, BODY_TEXT, lambda text: UNVERIFIED in text, timeout=60)
        self.assertIn("Open download page", app.execute(BUTTONS))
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
        self.wait_script(app, BODY_TEXT, lambda text: f"Tarnwick {OFFERED_VERSION} is required" in text, timeout=60)
        self.assertTrue(app.execute(DIALOG_OPEN, REQUIRED))
        app.execute(WATCH_PAGE)
        self.press("Escape")
        # the page has taken the key and drawn what it does about it
        self.wait_script(app, "return window.__keysSeen;", lambda keys: "Escape" in keys)
        self.assertTrue(app.execute_async(SETTLED))
        self.assertTrue(app.execute(DIALOG_OPEN, REQUIRED), "Escape closed the required-update dialog")
        try:
            app.execute(CLICK_IN_DIALOG, "Quit")
        except Exception:  # noqa: BLE001 (the window may go before the script answers)
            pass
        self.assertTrue(app.wait_for_exit(timeout=60), "the program is still running after Quit")
        self.assertTrue(wait_until(lambda: "/files/manifest.json" in server.requests(), timeout=1))


if __name__ == "__main__":
    unittest.main()
