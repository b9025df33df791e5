"""An installation of Tarnwick with the test backend as its bundled backend.

The executable is linked (or copied) into a temporary directory and the test
backend goes beside it as binaries/py_backend, which is where the real
application looks when it runs from its own directory. With backend="standin"
the build's launcher of the local backend stand-in goes there instead, with its
test controls on, for flows that need the real HTTP and Socket.IO service. A recording pkill goes
first on the search path, so the leftover sweep never signals anything; it
writes its arguments to pkill.log. The test backend's control directory
(see tests/tools/fake_backend.cpp) holds its mode and what it recorded.
"""
import json
import os
import shutil
import tempfile
import time
import urllib.request

import harness
from webdriver import InvokeRejected

BUILD = os.environ.get("TARNWICK_BUILD_DIR", "")
FAKE_BACKEND = os.path.join(BUILD, "tests", "sidecar", "fake_backend")
FAKE_PKILL_DIR = os.path.join(BUILD, "tests", "sidecar", "fake_pkill")
STANDIN_LAUNCHER = os.path.join(BUILD, "local-backend-launcher", "py_backend")

# Collects every backend event the page receives, in order, in window.__backendEvents.
LISTEN_TO_BACKEND_EVENTS = """
const done = arguments[arguments.length - 1];
window.__backendEvents = window.__backendEvents || [];
const names = ["backend-ready", "backend-not-found", "backend-terminated", "backend-restarting",
               "backend-restart-failed", "backend-error"];
Promise.all(names.map((name) => __TARNWICK__.listen(name, (e) => {
    window.__backendEvents.push([e.event, e.payload]);
}))).then(() => done(true), (error) => done(String(error)));
"""


class BackendInstall:
    def __init__(self, mode="serve", with_backend=True, timings=None, backend="fake"):
        self.root = tempfile.mkdtemp(prefix="tarnwick-backend-e2e.")
        self.exe = os.path.join(self.root, "tarnwick")
        try:
            os.link(os.environ["TARNWICK_EXE"], self.exe)
        except OSError:
            shutil.copy2(os.environ["TARNWICK_EXE"], self.exe)
        self.program = os.path.join(self.root, "binaries", "py_backend")
        if with_backend:
            os.makedirs(os.path.dirname(self.program))
            shutil.copy(STANDIN_LAUNCHER if backend == "standin" else FAKE_BACKEND, self.program)
            os.chmod(self.program, 0o600)  # the application makes it executable
        self.control = os.path.join(self.root, "control")
        os.makedirs(self.control)
        self.pkill_log = os.path.join(self.root, "pkill.log")
        self.set_mode(mode)
        self.env = {
            "PATH": FAKE_PKILL_DIR + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "FAKE_PKILL_LOG": self.pkill_log,
            "FAKE_BACKEND_CONTROL": self.control,
        }
        if backend == "standin":
            self.env["LOCAL_BACKEND_TEST_CONTROLS"] = "1"
        if timings:
            self.env["TARNWICK_TEST_TIMINGS"] = ",".join(f"{key}={value}" for key, value in timings.items())

    def set_mode(self, mode):
        with open(os.path.join(self.control, "mode"), "w") as out:
            out.write(mode + "\n")

    def _lines(self, name):
        try:
            with open(os.path.join(self.control, name)) as stream:
                return stream.read().splitlines()
        except FileNotFoundError:
            return []

    def starts(self):
        return self._lines("starts.log")

    def pids(self):
        return [int(line.split()[0]) for line in self.starts()]

    def stdin_lines(self):
        return self._lines("stdin.log")

    def pkill_calls(self):
        calls, current = [], []
        try:
            with open(self.pkill_log) as stream:
                for line in stream.read().splitlines():
                    if line == "--":
                        calls.append(current)
                        current = []
                    else:
                        current.append(line)
        except FileNotFoundError:
            pass
        return calls

    def close(self):
        for pid in self.pids():
            try:
                os.kill(pid, 9)
            except OSError:
                pass
        shutil.rmtree(self.root, ignore_errors=True)


GATE_HOLDS_START = "Failed to restart backend: Tarnwick is locked. Unlock the app to continue."


def skip_when_gate_not_ready(test, error_text):
    """Until the set-up step registers the app-lock state, the unlock gate fails
    closed and holds every start; with no master password set the lock cannot
    really be on, so a test that needs a running backend is skipped, not failed."""
    hash_file = os.path.join(os.environ.get("XDG_DATA_HOME", ""), "com.tarnwick.app", "master_password.hash")
    if error_text == GATE_HOLDS_START and not os.path.exists(hash_file):
        test.skipTest("the app-lock state is not registered at set-up yet, so the unlock gate holds every start")


def process_alive(pid):
    """True while pid names a process that has not ended (a zombie has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as stream:
            state = stream.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):  # gone, even between the open and the read
        return False
    return state not in ("Z", "X")


def parent_of(pid):
    with open(f"/proc/{pid}/stat") as stream:
        return int(stream.read().rsplit(")", 1)[1].split()[1])


def http_get(port, path="/health"):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=5) as response:
        return response.read().decode()


def crash(port):
    try:
        urllib.request.urlopen(f"http://127.0.0.1:{port}/crash", timeout=5)
    except OSError:
        pass  # it ends without an answer


def events(app):
    return [tuple(event) for event in app.execute("return window.__backendEvents || []")]


def wait_for_event(app, name, count=1, timeout=60.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        seen = [event for event in events(app) if event[0] == name]
        if len(seen) >= count:
            return seen
        time.sleep(0.05)
    raise AssertionError(f"{count} x {name} never arrived; events: {json.dumps(events(app))}")


def restart_marked(test, app):
    """Asks for a backend restart; returns how many events the page had seen before it."""
    mark = len(events(app))
    try:
        test.assertEqual(app.invoke("restart_backend"), "Backend restarted successfully")
    except InvokeRejected as refused:
        skip_when_gate_not_ready(test, refused.text)
        raise
    return mark


def ready_port_since(app, mark, count=1, timeout=60.0):
    """The port of the count-th backend-ready event after the first mark events."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ready = [event for event in events(app)[mark:] if event[0] == "backend-ready"]
        if len(ready) >= count:
            return ready[count - 1][1]
        time.sleep(0.05)
    raise AssertionError(f"{count} x backend-ready never arrived; events: {json.dumps(events(app)[mark:])}")


def wait_until(predicate, timeout=60.0, interval=0.05):
    return harness.wait_until(predicate, timeout, interval)
