"""The backend supervisor in the real application, with the test backend
installed as its bundled backend: start, port, crashes and restarts, the
watchdog, a missing program. Commands and events go through the page bridge.

Every test starts the backend with restart_backend once the page listens, so
its events are seen from the start whether or not the set-up step had already
started one."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import (LISTEN_TO_BACKEND_EVENTS, BackendInstall, crash, events, http_get,  # noqa: E402
                           process_alive, ready_port_since, restart_marked, wait_until)
from webdriver import Session  # noqa: E402

# The watcher of a backend process prints this once the process's end is handled: its
# events are sent and a restart, if any, is scheduled (SCHEDULED is printed before).
STREAM_CLOSED = "[INFO] Backend event stream closed"
SCHEDULED = "Scheduling backend auto-restart"

class SessionWithBackend(unittest.TestCase):
    install_options = {}

    @classmethod
    def setUpClass(cls):
        cls.install = BackendInstall(**cls.install_options)
        cls.app = Session(exe=cls.install.exe, env=cls.install.env)
        cls.app.wait_for_bridge()
        assert cls.app.execute_async(LISTEN_TO_BACKEND_EVENTS) is True

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.install.close()

    def events_since(self, mark):
        return events(self.app)[mark:]

    def restart(self, mode="serve"):
        """Starts a fresh backend; returns the event mark before the start."""
        # Whatever an earlier test left running is stopped first, and its events are let through.
        self.app.invoke("terminate_backend")
        self.assertTrue(wait_until(lambda: not any(process_alive(pid) for pid in self.install.pids())))
        self.wait_reports_handled()
        self.install.set_mode(mode)
        return restart_marked(self, self.app)

    def reports_handled(self):
        """How many started processes have had their end handled: the watcher of each prints
        STREAM_CLOSED once the end's events (and any scheduled restart) are out."""
        return sum(1 for line in self.app.lines() if STREAM_CLOSED in line)

    def wait_reports_handled(self):
        started = len(self.install.pids())
        self.assertTrue(wait_until(lambda: self.reports_handled() >= started),
                        f"{self.reports_handled()} of {started} backend ends were handled")

    def wait_ready(self, mark, count=1, timeout=60.0):
        return ready_port_since(self.app, mark, count, timeout)


class RunningBackend(SessionWithBackend):
    def test_start_publishes_the_announced_port_and_get_port_answers_it(self):
        mark = self.restart()
        port = self.wait_ready(mark)
        self.assertEqual(self.app.invoke("get_port"), port)
        self.assertEqual(http_get(port), "ok", "the port is the one the backend listens on")
        config = os.path.join(os.environ["XDG_CONFIG_HOME"], "com.tarnwick.app")
        pid = self.install.pids()[-1]
        self.assertEqual(self.install.starts()[-1], f"{pid} --config-path {config} APP_CONFIG_DIR={config}")
        self.assertTrue(os.path.isdir(config))
        self.assertEqual(self.app.invoke("check_backend_binary"), {"installed": True, "path": self.install.program})
        self.assertEqual(os.stat(self.install.program).st_mode & 0o777, 0o755)
        self.assertIn("Backend: INFO:     Running FastAPI on port %d" % port, self.app.lines())

    def test_a_crash_restarts_the_backend_on_a_new_port(self):
        mark = self.restart()
        port = self.wait_ready(mark)
        old = self.install.pids()[-1]
        crash(port)
        new_port = self.wait_ready(mark, 2)
        self.assertEqual(self.events_since(mark),
                         [("backend-ready", port), ("backend-terminated", 3), ("backend-restarting", 1),
                          ("backend-ready", new_port)])
        self.assertFalse(process_alive(old))
        self.assertEqual(self.app.invoke("get_port"), new_port)
        self.assertTrue(self.app.wait_for_line("[INFO] Scheduling backend auto-restart attempt 1/5 in 1000ms"))

    def test_terminate_backend_stops_it_for_good(self):
        mark = self.restart()
        self.wait_ready(mark)
        pid = self.install.pids()[-1]
        lines = len(self.app.lines())
        self.assertEqual(self.app.invoke("terminate_backend"), "Backend terminated successfully")
        self.assertTrue(wait_until(lambda: not process_alive(pid)))
        self.wait_reports_handled()
        wait_until(lambda: len(self.events_since(mark)) >= 3)
        self.assertEqual(self.events_since(mark)[1:], [("backend-terminated", 0), ("backend-terminated", -1)],
                         "the stop's own event, then the killed process's exit report; no restart")
        self.assertFalse([line for line in self.app.lines()[lines:] if SCHEDULED in line])
        self.assertEqual(self.app.invoke_error("get_port"), "Backend not started")
        self.assertEqual(self.app.invoke("terminate_backend"), "No active backend process to terminate")

    def test_restart_backend_replaces_the_running_backend(self):
        mark = self.restart()
        self.wait_ready(mark)
        first = self.install.pids()[-1]
        mark = len(events(self.app))
        self.assertEqual(self.app.invoke("restart_backend"), "Backend restarted successfully")
        second_port = self.wait_ready(mark)
        second = self.install.pids()[-1]
        self.assertNotEqual(first, second)
        self.assertFalse(process_alive(first))
        self.assertTrue(process_alive(second))
        self.assertEqual(self.app.invoke("get_port"), second_port)
        self.assertNotIn(("backend-restarting", 1), self.events_since(mark))


class MissingProgram(SessionWithBackend):
    install_options = {"with_backend": False}

    def test_missing_program_is_reported_and_the_restart_still_succeeds(self):
        self.assertEqual(self.app.invoke("check_backend_binary"), {"installed": False, "path": None})
        mark = self.restart()
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not self.events_since(mark):
            time.sleep(0.05)
        self.assertEqual(self.events_since(mark), [("backend-not-found", True)])
        self.assertTrue(self.app.wait_for_line(f"[ERROR] Bundled backend binary missing at {self.install.program}"))
        self.assertEqual(self.app.invoke_error("get_port"), "Backend not started")


if __name__ == "__main__":
    unittest.main(verbosity=2)
