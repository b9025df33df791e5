"""Drives the real Tarnwick window through WebDriver, for end-to-end tests.

Debian's WebKitWebDriver (package webkit2gtk-driver) starts our executable
itself, with the arguments and the environment of the driver, and talks to
the window's web view through WebKit's automation support, which only test
builds compile in (TARNWICK_TEST_BUILD). Only the Python standard library is
used: the WebDriver protocol is plain JSON over HTTP.

    from webdriver import Session
    with Session() as app:                  # driver + executable + session
        app.wait_for_bridge()               # the page script is in place
        app.invoke("get_app_version")       # -> "1.2.20"
        app.invoke_error("get_port ")       # -> "Command get_port  not found"
        app.execute("return document.title")
        app.execute_async("arguments[0](42)")
        app.lines()                         # the executable's output so far

Every test runs inside run_in_session.sh (private HOME, D-Bus session bus and
X server), so the executable sees the same world as under harness.py.
"""
import base64
import json
import os
import shlex
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request

from harness import wait_for_name_release, wait_until

EXE = os.environ.get("TARNWICK_EXE", "")
DRIVER = os.environ.get("TARNWICK_WEBDRIVER", "WebKitWebDriver")

# The page side of invoke, run by execute_async: answers {"ok": ..., "value"/"error": ...}.
_INVOKE = """
const [name, args, done] = arguments;
if (typeof __TARNWICK__ === "undefined" || !__TARNWICK__) { done({ok: false, error: "__bridge missing__"}); return; }
__TARNWICK__.invoke(name, args).then(
    (value) => done({ok: true, value: value === undefined ? null : value}),
    (error) => done({ok: false, error: error}));
"""


# The W3C key of an element reference.
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
# A window's start (the driver, the program, its first page) on two cores shared with busy work
# has taken over 90 s; only a start that never comes waits this long.
START_LIMIT = 180.0


class WebDriverError(Exception):
    """The driver refused a request; .error and .message come from its answer."""

    def __init__(self, status, error, message):
        super().__init__(f"{status} {error}: {message}")
        self.status = status
        self.error = error
        self.message = message


class InvokeRejected(Exception):
    """The command answered with an error text (.text)."""

    def __init__(self, text):
        super().__init__(text)
        self.text = text


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Session:
    """One WebKitWebDriver process, one Tarnwick process, one WebDriver session."""

    def __init__(self, args=(), env=None, exe=None, start_timeout=START_LIMIT, script_timeout=60.0):
        self.port = free_port()
        full_env = dict(os.environ)
        full_env.update(env or {})
        # The driver does not pass the executable's output on, so a launcher
        # execs it (same process, which the driver ends) with its standard
        # output and error going to files of ours.
        self.workdir = tempfile.mkdtemp(prefix="tarnwick-webdriver.")
        self.stdout_path = os.path.join(self.workdir, "stdout.log")
        self.stderr_path = os.path.join(self.workdir, "stderr.log")
        launcher = os.path.join(self.workdir, "launch.sh")
        self.pid_path = os.path.join(self.workdir, "pid")
        with open(launcher, "w") as script:
            script.write("#!/bin/sh\n"
                         f"echo $$ > {shlex.quote(self.pid_path)}\n"
                         f"exec {shlex.quote(exe or EXE)} \"$@\" >>{shlex.quote(self.stdout_path)} "
                         f"2>>{shlex.quote(self.stderr_path)}\n")
        os.chmod(launcher, 0o755)
        self.driver_log = open(os.path.join(self.workdir, "driver.log"), "wb")
        self.driver = subprocess.Popen([DRIVER, f"--port={self.port}"], stdin=subprocess.DEVNULL,
                                       stdout=self.driver_log, stderr=subprocess.STDOUT, env=full_env)
        self.session_id = None
        try:
            self._wait_for_driver(start_timeout)
            options = {"binary": launcher, "args": list(args)}
            answer = self._request("POST", "/session", {
                "capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": options}}}, timeout=start_timeout)
            self.session_id = answer["sessionId"]
            self._request("POST", f"/session/{self.session_id}/timeouts", {"script": int(script_timeout * 1000)})
        except BaseException:
            self.close()
            raise

    # -- protocol

    def _request(self, method, path, body=None, timeout=60.0):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                         headers={"Content-Type": "application/json; charset=utf-8"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                payload = json.loads(response.read() or b"{}")
        except urllib.error.HTTPError as failure:
            payload = json.loads(failure.read() or b"{}")
            value = payload.get("value", {})
            raise WebDriverError(failure.code, value.get("error"), value.get("message")) from None
        return payload.get("value")

    def _wait_for_driver(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.driver.poll() is not None:
                raise RuntimeError(f"{DRIVER} ended with status {self.driver.returncode}")
            try:
                status = self._request("GET", "/status", timeout=2)
                if status.get("ready"):
                    return
            except (OSError, WebDriverError):
                pass
            time.sleep(0.05)
        raise TimeoutError(f"{DRIVER} did not answer on port {self.port}")

    # -- page scripts

    def execute(self, script, *args):
        """Runs a function body in the main frame and returns its result."""
        return self._request("POST", f"/session/{self.session_id}/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args, timeout=60.0):
        """Runs a function body whose last argument is the callback that returns the result
        (timeout: how long to wait for the driver's answer; the script timeout is the page's)."""
        return self._request("POST", f"/session/{self.session_id}/execute/async",
                             {"script": script, "args": list(args)}, timeout=timeout)

    def set_script_timeout(self, seconds):
        """How long execute_async waits for its callback (30 s from the start)."""
        self._request("POST", f"/session/{self.session_id}/timeouts", {"script": int(seconds * 1000)})

    # -- elements, found by XPath and driven through the driver's own input

    def find(self, xpath):
        """The first element matching the XPath (WebDriverError "no such element" otherwise)."""
        return self._request("POST", f"/session/{self.session_id}/element", {"using": "xpath", "value": xpath})[ELEMENT]

    def find_all(self, xpath):
        found = self._request("POST", f"/session/{self.session_id}/elements", {"using": "xpath", "value": xpath})
        return [entry[ELEMENT] for entry in found]

    def click(self, element):
        self._request("POST", f"/session/{self.session_id}/element/{element}/click", {})

    def double_click(self, element):
        origin = {ELEMENT: element}
        self._request("POST", f"/session/{self.session_id}/actions", {"actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "origin": origin, "x": 0, "y": 0},
                        {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0},
                        {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}]})
        self._request("DELETE", f"/session/{self.session_id}/actions")

    def clear(self, element):
        self._request("POST", f"/session/{self.session_id}/element/{element}/clear", {})

    def send_keys(self, element, text):
        self._request("POST", f"/session/{self.session_id}/element/{element}/value", {"text": text})

    def text_of(self, element):
        return self._request("GET", f"/session/{self.session_id}/element/{element}/text")

    def screenshot(self, path):
        """Saves the window's page as a PNG (for a failed flow)."""
        data = self._request("GET", f"/session/{self.session_id}/screenshot")
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

    def invoke_result(self, name, args=None):
        """{"ok": True, "value": v} or {"ok": False, "error": text}, exactly as the page saw it."""
        return self.execute_async(_INVOKE, name, args)

    def invoke(self, name, args=None):
        """The command's value; raises InvokeRejected with the error text."""
        result = self.invoke_result(name, args)
        if not result["ok"]:
            raise InvokeRejected(result["error"])
        return result["value"]

    def invoke_error(self, name, args=None):
        """The error text of a call that must be rejected (AssertionError when it resolves)."""
        result = self.invoke_result(name, args)
        if result["ok"]:
            raise AssertionError(f"{name} resolved with {result['value']!r} instead of failing")
        return result["error"]

    def _page_answers(self, script):
        try:
            return self.execute(script)
        except WebDriverError:  # between two documents
            return False
        except TimeoutError:  # the driver answers once the loading document lets it; ask again
            return False

    def wait_for_bridge(self, timeout=START_LIMIT):
        """Waits until the window's page has loaded with the bridge in place."""
        ready = "return document.readyState === 'complete' && typeof __TARNWICK__ === 'object'"
        if not wait_until(lambda: self._page_answers(ready), timeout, 0.05):
            raise TimeoutError("the page never got the bridge")

    def replace_page(self, script, timeout=60.0):
        """Runs script, which makes the window load a document (a reload, Back, a link), and waits
        for that new document's bridge: the old page still answers until the new one takes over."""
        self.execute("window.__tarnwickOldPage = true; return null;")
        self.execute(script)
        fresh = ("return !window.__tarnwickOldPage && document.readyState === 'complete' && "
                 "typeof __TARNWICK__ === 'object'")
        if not wait_until(lambda: self._page_answers(fresh), timeout, 0.05):
            raise TimeoutError("no new page with the bridge replaced the old one")

    def switch_to_frame(self, index):
        """Later scripts run in the current document's frame number index."""
        self._request("POST", f"/session/{self.session_id}/frame", {"id": index})

    def switch_to_parent(self):
        self._request("POST", f"/session/{self.session_id}/frame/parent", {})

    def reload(self, timeout=60.0):
        """Reloads the page and waits for the new one's bridge."""
        self.replace_page("setTimeout(() => location.reload(), 0); return null;", timeout)

    def navigate(self, url):
        self._request("POST", f"/session/{self.session_id}/url", {"url": url})

    def current_url(self):
        return self._request("GET", f"/session/{self.session_id}/url")

    @staticmethod
    def _read_lines(path):
        try:
            with open(path, "rb") as stream:
                return stream.read().decode("utf-8", "replace").splitlines()
        except FileNotFoundError:
            return []

    def lines(self):
        """Lines the executable wrote to standard output so far."""
        return self._read_lines(self.stdout_path)

    def error_lines(self):
        """Lines the executable wrote to standard error so far."""
        return self._read_lines(self.stderr_path)

    def wait_for_line(self, text, errors=False, timeout=60.0):
        """The first line holding text (standard error when errors), or None after timeout."""
        deadline = time.monotonic() + timeout
        while True:
            for line in (self.error_lines() if errors else self.lines()):
                if text in line:
                    return line
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.05)

    # -- life cycle

    def close(self):
        if self.session_id is not None:
            try:
                self._request("DELETE", f"/session/{self.session_id}", timeout=20)
            except (OSError, WebDriverError):
                pass
            self.session_id = None
        if self.driver.poll() is None:
            self.driver.terminate()
            try:
                self.driver.wait(10)
            except subprocess.TimeoutExpired:
                self.driver.kill()
                self.driver.wait(10)
        self.driver_log.close()
        pid = self.executable_pid()
        self._end_executable()
        if pid is not None:
            wait_for_name_release(pid)
        shutil.rmtree(self.workdir, ignore_errors=True)

    def executable_pid(self):
        try:
            with open(self.pid_path) as pid_file:
                return int(pid_file.read().strip())
        except (FileNotFoundError, ValueError):
            return None

    def executable_running(self):
        pid = self.executable_pid()
        return pid is not None and self._alive(pid)

    def driver_lines(self):
        """Lines the driver wrote so far."""
        return self._read_lines(os.path.join(self.workdir, "driver.log"))

    @staticmethod
    def _alive(pid):
        try:
            with open(f"/proc/{pid}/stat") as stat:
                return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
        except (OSError, IndexError):  # gone, even between the open and the read
            return False

    def wait_for_exit(self, timeout=60.0):
        """True once the executable has ended."""
        pid = self.executable_pid()
        deadline = time.monotonic() + timeout
        while pid is not None and self._alive(pid):
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.05)
        return True

    def _end_executable(self):
        # The next session in the same world would otherwise meet a running
        # instance and hand its launch over to it.
        pid = self.executable_pid()
        if pid is None or self.wait_for_exit(10.0):
            return
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                return
            if self.wait_for_exit(5.0):
                return

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


class PageServer:
    """A small HTTP server on 127.0.0.1 serving fixed pages: {path: html text}."""

    def __init__(self, pages):
        import http.server

        served = dict(pages)

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802 (the library's name)
                body = served.get(self.path.split("?")[0])
                if body is None:
                    self.send_error(404)
                    return
                data = body.encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def close(self):
        self.server.shutdown()
        self.server.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
