"""Start-up, the main window, closing it, SIGINT, and a second launch."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import WINDOW_WAIT, AppTestCase, close_window, mapped_windows, wait_for_name_release, wait_until  # noqa: E402

CLEANUP_FIRST = "[INFO] Cleaning up Python backend..."
CLEANUP_DONE = "[INFO] Python backend cleanup completed"
SWEEP = "[INFO] Killing lingering Python backend processes"
TERMINATION = "[INFO] Received termination signal, cleaning up..."


class StartupShutdown(AppTestCase):
    def test_closing_the_main_window_cleans_up_once_then_only_logs(self):
        app = self.start()
        self.assert_window_shown(app)
        self.assertTrue(close_window("Tarnwick"))
        self.assertEqual(app.wait(), 0)
        lines = app.out.snapshot()
        # The close request does the work; exit-requested and exit only log their first line.
        self.assertEqual(lines.count(CLEANUP_FIRST), 3, lines)
        self.assertEqual(lines.count(CLEANUP_DONE), 1, lines)
        self.assertEqual(lines.count(SWEEP), 1, lines)
        self.assertNotIn(TERMINATION, lines)

    def test_sigint_ends_with_status_0_without_run_loop_hooks(self):
        for signals in (1, 2):
            with self.subTest(signals=signals):
                app = self.start()
                self.assert_window_shown(app)
                for _ in range(signals):
                    app.interrupt()
                self.assertEqual(app.wait(), 0)
                lines = app.out.snapshot()
                self.assertEqual(lines.count(TERMINATION), 1, lines)
                self.assertEqual(lines.count(SWEEP), 1, lines)
                self.assertNotIn(CLEANUP_FIRST, lines)

    def test_starts_with_standard_output_closed(self):
        # The child gets no descriptor 1 at all; its lines go to /dev/null.
        code = ("import os,subprocess,sys; os.close(1); "
                "p=subprocess.Popen([sys.argv[1]], close_fds=False); sys.exit(0)")
        launcher = subprocess.Popen([sys.executable, "-c", code, os.environ["TARNWICK_EXE"]])
        self.assertEqual(launcher.wait(10), 0)
        windows = wait_until(lambda: mapped_windows("Tarnwick"), timeout=WINDOW_WAIT)
        self.assertTrue(windows, "no window without standard output")
        self.assertTrue(close_window("Tarnwick"))
        self.assertTrue(wait_until(lambda: not mapped_windows("Tarnwick")))
        self.assertTrue(wait_for_name_release(), "the instance kept its bus name after its window closed")

    def test_second_launch_exits_0_and_starts_nothing(self):
        first = self.start()
        self.assert_window_shown(first)
        second = self.start()
        self.assertEqual(second.wait(), 0)
        self.assertEqual(second.out.snapshot(), [])
        self.assertEqual(len(mapped_windows("Tarnwick")), 1)
        self.assertIsNone(first.proc.poll(), "the first instance must keep running")
        first.interrupt()
        self.assertEqual(first.wait(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
