"""Starts the shipped (Release, no test switches) executable once: its window is
shown and SIGINT ends it with status 0. Run through run_in_session.sh with
TARNWICK_EXE naming the executable; the test tree never builds this
configuration, so the test command runs this beside it."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import AppTestCase  # noqa: E402


class ShippedStart(AppTestCase):
    def test_window_shown_then_sigint_exits_0(self):
        app = self.start()
        self.assert_window_shown(app)
        app.interrupt()
        self.assertEqual(app.wait(), 0, app.out.snapshot()[-40:])


if __name__ == "__main__":
    unittest.main(verbosity=2)
