"""The work screens of the screen sweep (the workspace and explorer, a collection tab's views, its
dialogs, aggregation, SQL and shell) in the dark theme, chosen in the profile menu as a user does,
with the same checks; pictures are saved as build/screens/<name>-dark-<width>.png."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from test_screen_sweep import SweepSteps  # noqa: E402


class DarkScreenSweep(SweepSteps, unittest.TestCase):
    THEME = "dark"

    def test_work_screens_in_the_dark_theme(self):
        self.choose_theme("Dark")
        self.work_screens()
        self.assertEqual(self.faults, [], "layout faults:\n" + "\n".join(self.faults))


if __name__ == "__main__":
    unittest.main(verbosity=2)
