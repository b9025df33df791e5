"""Settings that belong to this computer, in the real window: app lock turned on
from Settings locks the next start, and a reset of all local data ends the
cloud session and restarts on the sign-in page."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from cloud_world import wait_page  # noqa: E402
from harness import wait_until  # noqa: E402
from screen import Screen  # noqa: E402
from settings_world import (DASHBOARD, EMAIL, MASTER_PASSWORD, PASSWORD, SECTION, SettingsCase,  # noqa: E402
                            remove_master_password)


RESTARTING = "reset_local_data: completed, restarting"
WORKSPACE_READY = "[FRONTEND] [INFO] [STARTUP] Workspace ready"


class DeviceSettingsFlows(SettingsCase):
    def test_app_lock_turned_on_in_settings_locks_the_next_start(self):
        # The lock outlives the window: the next suites of this world must start unlocked.
        self.addCleanup(remove_master_password)
        app = self.open_signed_in(EMAIL, PASSWORD)
        self.open_profile(app)
        screen = Screen(app)
        screen.click(SECTION, "App lock")
        screen.press("Turn on")
        screen.fill_form([["New master password", MASTER_PASSWORD], ["Confirm new master password", MASTER_PASSWORD]])
        screen.shows("App lock is on. Tarnwick will ask for the master password")
        app.close()

        again = self.open()
        screen = Screen(again)
        screen.wait_text("h1", lambda heading: heading.strip() == "Tarnwick is locked", "the next start is not locked", timeout=60)
        self.assertFalse(again.execute(DASHBOARD))
        screen.fill_form([["Master password", MASTER_PASSWORD]])
        # The saved sign-in is read only after the unlock, and it still holds.
        self.wait_script(again, DASHBOARD, bool, timeout=90)
        self.assertEqual(again.invoke("app_lock_status"), {"enabled": True, "unlocked": True})

    def test_reset_with_reset_typed_ends_the_cloud_session_and_restarts(self):
        app = self.open_signed_in(EMAIL, PASSWORD)
        self.open_profile(app)
        screen = Screen(app)
        screen.click(SECTION, "Local data")
        screen.press("Reset local data")
        # lower case is not the confirmation: the button a user sees stays disabled
        screen.fill_form([["Type RESET to confirm", "reset"]], submit=False)
        screen.seen("button", "Reset and restart")
        self.assertIn("problem", screen.locate("button", "Reset and restart", enabled=True), "Reset and restart took lower case")
        screen.fill_form([["Type RESET to confirm", " RESET "]], submit=False)
        screen.press("Reset and restart")
        restarted = wait_until(lambda: any(RESTARTING in line for line in app.lines()), timeout=60)
        self.assertTrue(restarted, app.lines()[-20:])
        # The saved sign-in went with the reset, and so did the service's session.
        sessions = self.cloud.sessions(EMAIL)
        self.assertTrue(sessions and all(session["endedAt"] is not None for session in sessions), sessions)
        self.assertEqual({session["endReason"] for session in sessions}, {"signed_out"})
        # The restarted program runs outside the driver's reach: let it come up, then read
        # what it found through the next start on the same install.
        def after_restart():
            lines = app.lines()
            return lines[next(i for i, line in enumerate(lines) if RESTARTING in line):]

        self.assertTrue(wait_until(lambda: any(WORKSPACE_READY in line for line in after_restart()), timeout=90),
                        app.lines()[-20:] + app.error_lines()[-20:])
        app.close()
        again = self.open()
        self.assertIsNone(again.invoke("secret_get", {"key": "uat_refresh_token"}))
        shown = wait_page(again, lambda p: p["auth"] and "Sign In" in p["text"], timeout=90)
        self.assertFalse(shown["dashboard"], shown)



if __name__ == "__main__":
    unittest.main()
