"""The backend is stopped on every way the real application ends: the window
closed by the window manager, Quit (Ctrl+Q) from the menu, and SIGINT. Afterwards no backend process is
left, and the leftover sweep only ever named our own bundled program."""
import os
import re
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import (LISTEN_TO_BACKEND_EVENTS, BackendInstall, parent_of, process_alive,  # noqa: E402
                           ready_port_since, restart_marked, wait_until)
from harness import close_window  # noqa: E402
from keyboard import focus, press, window_ids  # noqa: E402
from webdriver import Session  # noqa: E402


class StopPaths(unittest.TestCase):
    def setUp(self):
        self.install = BackendInstall()
        self.app = Session(exe=self.install.exe, env=self.install.env, start_timeout=90.0)
        self.addCleanup(self.install.close)
        self.addCleanup(self.app.close)
        self.app.wait_for_bridge()
        self.assertIs(self.app.execute_async(LISTEN_TO_BACKEND_EVENTS), True)
        mark = restart_marked(self, self.app)
        # The set-up step started a backend of its own; the restart ended it
        # before starting this one, so once this one is ready it is the only one alive.
        ready_port_since(self.app, mark)
        alive = wait_until(lambda: [pid for pid in self.install.pids() if process_alive(pid)] or None)
        self.assertEqual(len(alive or []), 1, self.install.starts())
        self.backend = alive[0]
        self.exe_pid = parent_of(self.backend)

    def assert_sweep_names_only_our_program(self):
        for call in self.install.pkill_calls():
            self.assertEqual(call[:2], ["-f", "-x"])
            pattern = call[2]
            self.assertTrue(re.fullmatch(pattern, f"{self.install.program} --config-path /x"))
            self.assertTrue(re.fullmatch(pattern, self.install.program))
            self.assertFalse(re.fullmatch(pattern, f"vim {self.install.program}"))
            self.assertFalse(re.fullmatch(pattern, "/usr/lib/other/binaries/py_backend"))

    def assert_ended_stopping_the_backend_once(self):
        self.assertTrue(wait_until(lambda: not process_alive(self.exe_pid), timeout=30), "the application must end")
        self.assertFalse(process_alive(self.backend))
        lines = self.app.lines()
        self.assertEqual(lines.count("[INFO] Sidecar process terminated successfully"), 1, lines)
        self.assertEqual(lines.count("[INFO] Python backend cleanup completed"), 1, lines)
        self.assertEqual(self.install.pkill_calls(), [], "the kill worked, so no sweep ran")

    def test_closing_the_window_stops_the_backend_once(self):
        self.assertTrue(close_window("Tarnwick"))
        self.assert_ended_stopping_the_backend_once()

    def test_ctrl_q_stops_the_backend_once(self):
        ids = wait_until(lambda: window_ids("Tarnwick"))
        self.assertTrue(ids)
        focus(ids[0])
        press("ctrl+q")
        self.assert_ended_stopping_the_backend_once()

    def test_sigint_writes_shutdown_kills_sweeps_and_exits(self):
        os.kill(self.exe_pid, signal.SIGINT)
        self.assertTrue(wait_until(lambda: not process_alive(self.exe_pid), timeout=30))
        self.assertFalse(process_alive(self.backend))
        self.assertTrue(wait_until(lambda: f"{self.backend} shutdown" in self.install.stdin_lines(), timeout=5),
                        "\"shutdown\\n\" must reach the backend's standard input")
        lines = self.app.lines()
        self.assertIn("[INFO] Received termination signal, cleaning up...", lines)
        self.assertIn("[INFO] Killing lingering Python backend processes", lines)
        self.assertNotIn("[INFO] Cleaning up Python backend...", lines)
        self.assertEqual(len(self.install.pkill_calls()), 1)
        self.assert_sweep_names_only_our_program()


if __name__ == "__main__":
    unittest.main(verbosity=2)
