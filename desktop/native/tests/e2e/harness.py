"""Drives the real Tarnwick executable from outside, for end-to-end tests.

Each test gets the world that run_in_session.sh made (HOME, XDG directories,
session bus, X display). The harness starts the program with pipes on its
standard output and error, collects their lines, and acts on the window from
outside (xwininfo to see it, a WM_DELETE_WINDOW message to close it).
"""
import os
import signal
import subprocess
import threading
import time
import unittest

EXE = os.environ.get("TARNWICK_EXE", "")
APP_ID = "com.tarnwick.app"
# A loaded machine (sanitizers, parallel suites) can take long to show the window.
WINDOW_WAIT = 90.0
TOOLS = os.environ.get("TARNWICK_TEST_TOOLS", "")


class Lines:
    """Lines of one stream, collected on a thread, waitable."""

    def __init__(self, stream):
        self.lines = []
        self._cond = threading.Condition()
        self._closed = False
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            with self._cond:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self._cond.notify_all()
        with self._cond:
            self._closed = True
            self._cond.notify_all()

    def wait_for(self, predicate, timeout=60.0):
        """Waits for a line matching predicate (a text to look for, or a function)."""
        test = (lambda line: predicate in line) if isinstance(predicate, str) else predicate
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for line in self.lines:
                    if test(line):
                        return line
                if self._closed:
                    return None
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._cond.wait(left)

    def wait_closed(self, timeout=60.0):
        self._thread.join(timeout)

    def snapshot(self):
        with self._cond:
            return list(self.lines)


class App:
    """One running Tarnwick process."""

    def __init__(self, args=(), env=None, stdout=subprocess.PIPE, exe=None):
        full_env = dict(os.environ)
        full_env.update(env or {})
        self.proc = subprocess.Popen([exe or EXE, *args], stdin=subprocess.DEVNULL, stdout=stdout,
                                     stderr=subprocess.PIPE, env=full_env)
        self.out = Lines(self.proc.stdout) if stdout == subprocess.PIPE else None
        self.err = Lines(self.proc.stderr)

    def wait(self, timeout=60.0):
        status = self.proc.wait(timeout)
        wait_for_name_release(self.proc.pid)
        if self.out:
            self.out.wait_closed()
        self.err.wait_closed()
        return status

    def interrupt(self):
        self.proc.send_signal(signal.SIGINT)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(60)
        wait_for_name_release(self.proc.pid)


def stop_process(proc, timeout=10):
    """Ends a helper process that we started: TERM, then KILL when it does not go in time."""
    if proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(60)  # a killed process is reaped at once, unless the machine is starved


def mapped_windows(title):
    """Ids of the viewable top-level windows whose name is title."""
    listing = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    found = []
    for line in listing.splitlines():
        line = line.strip()
        if f'"{title}":' in line and line.startswith("0x"):
            window_id = line.split()[0]
            info = subprocess.run(["xwininfo", "-id", window_id], capture_output=True, text=True).stdout
            if "Map State: IsViewable" in info:
                found.append(window_id)
    return found


def wait_until(predicate, timeout=60.0, interval=0.1):
    """The predicate's first truthy value, else its value at the deadline."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return predicate()


def bus_name_owner_pid(name=APP_ID):
    """The process id of the instance holding the application's bus name, or None."""
    result = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                             "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                             f"string:{name}"], capture_output=True, text=True, timeout=10)
    return int(result.stdout.split()[-1]) if result.returncode == 0 else None


def wait_for_name_release(pid=None, timeout=60.0):
    """Waits until the bus no longer names pid (any process when None) as the primary
    instance. The bus drops a dead owner's name a little after the process ends; a
    launch in between would hand its command line to the dead instance and end."""
    return wait_until(lambda: (owner := bus_name_owner_pid()) is None or (pid is not None and owner != pid),
                      timeout)


def close_window(title):
    return subprocess.run([os.path.join(TOOLS, "x11_close_window"), title]).returncode == 0


class AppTestCase(unittest.TestCase):
    """Kills whatever a test left running."""

    def setUp(self):
        self.apps = []

    def start(self, *args, **kwargs):
        app = App(*args, **kwargs)
        self.apps.append(app)
        return app

    def assert_window_shown(self, app, timeout=WINDOW_WAIT, title="Tarnwick"):
        """Waits for the main window; a failure says how the program ended and what it printed."""
        wait_until(lambda: mapped_windows(title) or app.proc.poll() is not None, timeout)
        windows = mapped_windows(title)
        if not windows:
            out = app.out.snapshot() if app.out else []
            self.fail(f"the window was never mapped (exit status {app.proc.poll()})\n"
                      f"stdout: {out[-40:]}\nstderr: {app.err.snapshot()[-40:]}")
        return windows

    def tearDown(self):
        for app in self.apps:
            app.kill()


def screenshot_on_failure(case, app):
    """From a test's tearDown: saves the window's picture when the test failed (TARNWICK_E2E_SCREENSHOTS or a temp folder)."""
    import sys
    import tempfile
    result = case._outcome.result
    if not any(test is case for test, _error in getattr(result, "errors", []) + getattr(result, "failures", [])):
        return
    folder = os.environ.get("TARNWICK_E2E_SCREENSHOTS", os.path.join(tempfile.gettempdir(), "tarnwick-e2e-screenshots"))
    os.makedirs(folder, exist_ok=True)
    shot = os.path.join(folder, f"{case._testMethodName}.png")
    try:
        app.screenshot(shot)
        print(f"screenshot: {shot}", file=sys.stderr)
    except Exception as error:  # noqa: BLE001 (a failed screenshot must not hide the failure)
        print(f"no screenshot: {error}", file=sys.stderr)
    # The window's output goes with its session; what the backend said last often names the cause.
    if hasattr(app, "lines"):
        backend = [line for line in app.lines() if line.startswith("Backend: ")]
        if backend:
            print("backend output (last lines):\n  " + "\n  ".join(backend[-40:]), file=sys.stderr)
    if hasattr(app, "executable_running"):
        # A lost session is the window's page process or the program itself ending: say which.
        own = [line for line in app.lines() if line.startswith(("[ERROR]", "[WARN]"))]
        if own:
            print("window's warnings (last lines):\n  " + "\n  ".join(own[-20:]), file=sys.stderr)
        errors = app.error_lines()
        if errors:
            print("standard error (last lines):\n  " + "\n  ".join(errors[-20:]), file=sys.stderr)
        driver = app.driver_lines()
        if driver:
            print("driver's output (last lines):\n  " + "\n  ".join(driver[-10:]), file=sys.stderr)
        print(f"the program is {'running' if app.executable_running() else 'gone'}", file=sys.stderr)


def wait_for_view(case, app, script, predicate, what, timeout=60.0):
    """Polls the state a page script answers (null while its view is absent) until predicate
    holds; otherwise fails the test with what the view showed last."""
    import json
    seen = {}

    def check():
        state = app.execute(script)
        if state:
            seen.update(state)
        return bool(state) and predicate(state)

    if not wait_until(check, timeout, 0.2):
        case.fail(f"{what}; the view showed {json.dumps({k: str(v)[:800] for k, v in seen.items()})}")
    return seen
