"""The backend is stopped on every way the real application ends: the window
closed by the window manager, Quit (Ctrl+Q) from the menu, and SIGINT, SIGTERM
and SIGHUP. Afterwards no backend process is left, and the leftover sweep only
ever named our own bundled program. A backend that a killed run left behind is
ended at the next start."""
import os
import re
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import (LISTEN_TO_BACKEND_EVENTS, BackendInstall, parent_of, process_alive,  # noqa: E402
                           ready_port_since, restart_marked, wait_until)
from harness import App, close_window, wait_for_name_release  # noqa: E402
from keyboard import focus, press, window_ids  # noqa: E402
from webdriver import Session  # noqa: E402


class StopPaths(unittest.TestCase):
    def setUp(self):
        self.install = BackendInstall()
        self.app = Session(exe=self.install.exe, env=self.install.env)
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
        # The start-up sweep of leftovers from an earlier run.
        self.sweeps_at_start = len(self.install.pkill_calls())
        self.assertEqual(self.sweeps_at_start, 1)

    def assert_sweep_names_only_our_program(self):
        for call in self.install.pkill_calls():
            self.assertEqual(call[:2], ["-f", "-x"])
            pattern = call[2]
            self.assertTrue(re.fullmatch(pattern, f"{self.install.program} --config-path /x"))
            self.assertTrue(re.fullmatch(pattern, self.install.program))
            self.assertFalse(re.fullmatch(pattern, f"vim {self.install.program}"))
            self.assertFalse(re.fullmatch(pattern, "/usr/lib/other/binaries/py_backend"))

    def assert_ended_stopping_the_backend_once(self):
        self.assertTrue(wait_until(lambda: not process_alive(self.exe_pid), timeout=60), "the application must end")
        self.assertFalse(process_alive(self.backend))
        lines = self.app.lines()
        self.assertEqual(lines.count("[INFO] Sidecar process terminated successfully"), 1, lines)
        self.assertEqual(lines.count("[INFO] Python backend cleanup completed"), 1, lines)
        self.assertEqual(len(self.install.pkill_calls()), self.sweeps_at_start, "the kill worked, so no sweep ran")
        self.assert_sweep_names_only_our_program()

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
        self.assertTrue(wait_until(lambda: not process_alive(self.exe_pid), timeout=60))
        self.assertFalse(process_alive(self.backend))
        self.assertTrue(wait_until(lambda: f"{self.backend} shutdown" in self.install.stdin_lines(), timeout=60),
                        "\"shutdown\\n\" must reach the backend's standard input")
        lines = self.app.lines()
        self.assertIn("[INFO] Received termination signal, cleaning up...", lines)
        self.assertIn("[INFO] Killing lingering Python backend processes", lines)
        self.assertNotIn("[INFO] Cleaning up Python backend...", lines)
        self.assertEqual(len(self.install.pkill_calls()), self.sweeps_at_start + 1)
        self.assert_sweep_names_only_our_program()


def alive_backends(install):
    return [pid for pid in install.pids() if process_alive(pid)]


class TerminationSignals(unittest.TestCase):
    """Each signal that ends a session (a terminal's Ctrl-C, a logout, a closed
    terminal) stops the backend as SIGINT does and ends the program with 0."""

    def run_until_backend(self, install, env):
        app = App(exe=install.exe, env=env)
        self.addCleanup(app.kill)
        self.assertIsNotNone(app.out.wait_for("Backend: INFO:     Running FastAPI on port", timeout=90),
                             f"no backend came up: {app.out.snapshot()[-30:]} {app.err.snapshot()[-30:]}")
        return app

    def test_each_termination_signal_stops_the_backend_and_exits_0(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                install = BackendInstall()
                self.addCleanup(install.close)
                app = self.run_until_backend(install, install.env)
                backends = alive_backends(install)
                self.assertEqual(len(backends), 1, install.starts())
                app.proc.send_signal(sig)
                self.assertEqual(app.wait(), 0)
                self.assertTrue(wait_until(lambda: not alive_backends(install), timeout=60),
                                f"still running: {alive_backends(install)}")
                self.assertIn(f"{backends[0]} shutdown", install.stdin_lines())
                lines = app.out.snapshot()
                self.assertEqual(lines.count("[INFO] Received termination signal, cleaning up..."), 1, lines)
                self.assertNotIn("[INFO] Cleaning up Python backend...", lines)

    def test_a_backend_left_by_a_killed_run_is_ended_at_the_next_start(self):
        install = BackendInstall()
        self.addCleanup(install.close)
        os.chmod(install.program, 0o755)
        # What a run killed with SIGKILL leaves: its backend, now without a parent of ours.
        leftover = subprocess.Popen([install.program, "--config-path", os.path.join(install.root, "old-config")],
                                    stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    env={**os.environ, **install.env}, start_new_session=True)
        self.addCleanup(lambda: leftover.poll() is None and leftover.kill())
        self.assertTrue(wait_until(lambda: leftover.pid in install.pids()))
        # The real pkill this time; the pattern names only this installation's program.
        env = {**install.env, "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        app = self.run_until_backend(install, env)
        self.assertIsNotNone(app.out.wait_for("[INFO] Ending backend processes left over from an earlier run"))
        self.assertEqual(leftover.wait(10), -signal.SIGTERM)
        ours = alive_backends(install)
        self.assertEqual(len(ours), 1, install.starts())
        self.assertNotEqual(ours[0], leftover.pid)
        self.assertEqual(parent_of(ours[0]), app.proc.pid)
        app.interrupt()
        self.assertEqual(app.wait(), 0)
        wait_for_name_release(app.proc.pid)


if __name__ == "__main__":
    unittest.main(verbosity=2)
