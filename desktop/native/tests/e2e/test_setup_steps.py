"""The set-up step seen from outside: its lines in order, the app-lock state it
loads, and the native panic log for each kind of fault."""
import os
import signal
import stat
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import EXE, AppTestCase, Lines, wait_until  # noqa: E402

LOCK_ON = "[INFO] App lock is on; the local backend starts after unlock."
DATA_DIR_UNAVAILABLE = "[ERROR] App lock: data directory unavailable: "
DIAGNOSTICS_FAILED = "Could not initialize native diagnostics: "
MENU_FAILED = "Error creating application menu: "
BACKEND_NOT_FOUND = "[TEST] event backend-not-found"
VALID_PHC = "$argon2id$v=19$m=19456,t=2,p=1$c29tZXNhbHQxMjM0NTY3OA$YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXoxMjM0NTY"
# Requests the program makes go to a closed port here, never off this machine.
NO_NETWORK = {"https_proxy": "http://127.0.0.1:9"}


def app_dir():
    return os.path.join(os.environ["XDG_DATA_HOME"], "com.tarnwick.app")


def log_dir():
    return os.path.join(app_dir(), "logs")


def sanitized_build():
    cache = os.path.join(os.environ.get("TARNWICK_BUILD_DIR", ""), "CMakeCache.txt")
    try:
        with open(cache, encoding="utf-8") as text:
            return any(line.startswith("TARNWICK_SANITIZE:") and line.strip().split("=", 1)[1] for line in text)
    except OSError:
        return False


class SetupOrder(AppTestCase):
    def test_unresolvable_directories_print_their_lines_in_step_order(self):
        env = dict(os.environ, HOME="relative-home", **NO_NETWORK)
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
            env.pop(name, None)
        # One stream for both outputs keeps the order in which the lines were written.
        proc = subprocess.Popen([EXE], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                env=env)
        lines = Lines(proc.stdout)
        try:
            # Step 7 cannot write the scheme handler's entry without a data home: fatal.
            self.assertEqual(proc.wait(90), 101)
            lines.wait_closed()
            seen = lines.snapshot()
            ours = [line for line in seen
                    if line.startswith((DATA_DIR_UNAVAILABLE, DIAGNOSTICS_FAILED, MENU_FAILED, LOCK_ON))
                    or "error while setting up the application" in line]
            self.assertEqual(len(ours), 3, seen)
            self.assertTrue(ours[0].startswith(DATA_DIR_UNAVAILABLE) and "HOME" in ours[0], ours)
            self.assertTrue(ours[1].startswith(DIAGNOSTICS_FAILED) and len(ours[1]) > len(DIAGNOSTICS_FAILED), ours)
            self.assertIn("error while setting up the application", ours[2])
            # Set-up ended before the backend step.
            self.assertNotIn(LOCK_ON, seen)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait(10)


class AppLockAtStart(AppTestCase):
    CASES = [
        # (name, how to make the file, lock on at start)
        ("absent", None, False),
        ("valid hash and line end", lambda p: open(p, "w").write(VALID_PHC + "\n"), True),
        ("empty", lambda p: open(p, "w").write(""), True),
        ("PHC without hash", lambda p: open(p, "w").write("$argon2id$v=19$m=19456,t=2,p=1$c29tZXNhbHQxMjM0NTY3OA"), True),
        ("a directory", lambda p: os.mkdir(p), True),
    ]

    def test_the_master_password_file_decides_whether_set_up_holds_the_backend_back(self):
        for name, make, locked in self.CASES:
            with self.subTest(file=name):
                os.makedirs(app_dir(), exist_ok=True)
                path = os.path.join(app_dir(), "master_password.hash")
                if os.path.isdir(path):
                    os.rmdir(path)
                elif os.path.exists(path):
                    os.remove(path)
                if make:
                    make(path)
                app = self.start(env=dict(TARNWICK_TEST_TRACE_EVENTS="1", **NO_NETWORK))
                self.assert_window_shown(app)
                # Without a master password the backend start runs; the program is
                # not installed beside this build, so it reports "backend-not-found".
                self.assertTrue(app.out.wait_for(LOCK_ON if locked else BACKEND_NOT_FOUND, timeout=60),
                                app.out.snapshot())
                app.interrupt()
                self.assertEqual(app.wait(), 0)
                lines = app.out.snapshot()
                self.assertEqual(LOCK_ON in lines, locked, lines)
                self.assertEqual(any(line.startswith(BACKEND_NOT_FOUND) for line in lines), not locked, lines)


class PanicLog(AppTestCase):
    def report(self):
        path = os.path.join(log_dir(), "last-native-panic.log")
        return path, (open(path, encoding="utf-8", errors="replace").read() if os.path.exists(path) else None)

    def clear_report(self):
        path, text = self.report()
        if text is not None:
            os.remove(path)

    def test_a_main_thread_fault_ends_the_program_with_101_and_leaves_its_report(self):
        self.clear_report()
        app = self.start(env=dict(TARNWICK_TEST_FAULT="main-thread", **NO_NETWORK))
        self.assertEqual(app.wait(60), 101)
        path, text = self.report()
        self.assertIsNotNone(text, "no panic report")
        self.assertTrue(text.startswith("Tarnwick 1.2.20\nNative panic at "), text)
        self.assertRegex(text.splitlines()[1], r"^Native panic at .*test_switches\.cpp:\d+:\d+$")
        self.assertIn("thread 'main' panicked: induced fault on the main thread", text)
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
        # The previous hook still reported the fault on standard error.
        self.assertTrue([line for line in app.err.snapshot() if "induced fault on the main thread" in line])

    def test_a_task_fault_leaves_its_report_and_the_program_runs_on(self):
        self.clear_report()
        app = self.start(env=dict(TARNWICK_TEST_FAULT="task-thread", **NO_NETWORK))
        self.assertTrue(wait_until(lambda: self.report()[1], timeout=60), "no panic report")
        text = self.report()[1]
        self.assertIn("panicked: induced fault on a task thread", text)
        self.assertNotIn("thread 'main'", text)
        self.assert_window_shown(app)
        self.assertIsNone(app.proc.poll(), "a task fault must not end the program")
        app.interrupt()
        self.assertEqual(app.wait(), 0)

    def test_fatal_signals_leave_their_report_and_still_end_the_program(self):
        for fault, signal_number, name in (("segv", signal.SIGSEGV, "SIGSEGV"), ("abort", signal.SIGABRT, "SIGABRT")):
            with self.subTest(fault=fault):
                self.clear_report()
                app = self.start(env=dict(TARNWICK_TEST_FAULT=fault, **NO_NETWORK))
                status = app.wait(60)
                if sanitized_build() and fault == "segv":
                    self.assertNotEqual(status, 0)  # the sanitizer's own handler reports and exits
                else:
                    self.assertEqual(status, -signal_number)
                text = self.report()[1]
                self.assertIsNotNone(text, "no panic report")
                self.assertTrue(text.startswith("Tarnwick 1.2.20\nNative panic at unknown source location\n"), text)
                self.assertRegex(text, rf"thread 'main' \(tid \d+\) received fatal signal {name}")
                self.assertIn("stack backtrace:", text)

    def test_a_log_directory_that_cannot_be_created_leaves_no_report(self):
        os.makedirs(app_dir(), exist_ok=True)
        if os.path.isdir(log_dir()):
            import shutil
            shutil.rmtree(log_dir())
        with open(log_dir(), "w") as blocker:
            blocker.write("a file where the log directory goes")
        try:
            app = self.start(env=dict(TARNWICK_TEST_FAULT="main-thread", **NO_NETWORK))
            self.assertEqual(app.wait(60), 101)
            errors = app.err.snapshot()
            self.assertTrue([line for line in errors if line.startswith(DIAGNOSTICS_FAILED)], errors)
            self.assertTrue([line for line in errors if "induced fault on the main thread" in line], errors)
        finally:
            os.remove(log_dir())


if __name__ == "__main__":
    unittest.main(verbosity=2)
