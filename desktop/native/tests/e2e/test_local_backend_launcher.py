"""The local backend stand-in as the application's bundled backend: the build's
launcher installed as binaries/py_backend, started by the real supervisor, and
reached from the page at app://localhost."""
import json
import os
import sys
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import (GATE_HOLDS_START, LISTEN_TO_BACKEND_EVENTS, BackendInstall, events,  # noqa: E402
                           process_alive, ready_port_since, wait_until)
from webdriver import InvokeRejected, Session  # noqa: E402

# Runs in the page: a request with the headers the client sends, so WebKit preflights it; the
# launch secret only when one is given.
FETCH_FROM_PAGE = """
const [port, secret, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
fetch(`http://127.0.0.1:${port}/api/v1/connections/`, {
    headers: {"Accept": "application/json", "uid": "e2e-user", "Content-Type": "application/json",
              "X-Client-Type": "desktop", ...(secret ? {"X-Backend-Secret": secret} : {})},
    cache: "no-cache",
}).then(async (response) => done({status: response.status, timing: response.headers.get("server-timing"),
                                  body: await response.json()}),
        (error) => done({error: String(error)}));
"""

# Runs in the page: a raw Engine.IO websocket on the Socket.IO path; its first frame is the open packet.
SOCKET_FROM_PAGE = """
const [port, done] = [arguments[0], arguments[arguments.length - 1]];
const socket = new WebSocket(`ws://127.0.0.1:${port}/socket.io/?EIO=4&transport=websocket`);
socket.onmessage = (message) => { socket.close(); done({first: String(message.data)}); };
socket.onerror = () => done({error: "websocket error"});
"""


def launcher_pids(program):
    """Processes whose command line starts with the launcher's path, as the leftover sweep sees them."""
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as stream:
                    argv = stream.read().split(b"\0")
            except OSError:
                continue
            if argv and argv[0] == program.encode():
                pids.append(int(entry))
    return pids


class LocalBackendLauncher(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.install = BackendInstall(backend="standin")
        cls.app = Session(exe=cls.install.exe, env=cls.install.env)
        cls.app.wait_for_bridge()
        assert cls.app.execute_async(LISTEN_TO_BACKEND_EVENTS) is True
        cls.start_backend()

    @classmethod
    def start_backend(cls):
        mark = len(events(cls.app))
        try:
            cls.app.invoke("restart_backend")
        except InvokeRejected as refused:
            if refused.text == GATE_HOLDS_START:
                raise unittest.SkipTest("the unlock gate holds every start in this build") from refused
            raise
        cls.port = ready_port_since(cls.app, mark, timeout=30.0)

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.install.close()

    def health(self, secret):
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}/health",
                                         headers={"X-Backend-Secret": secret} if secret else {})
        try:
            with urllib.request.urlopen(request, timeout=5) as response:
                return response.status, json.load(response)
        except urllib.error.HTTPError as refused:
            return refused.code, json.load(refused)

    def test_the_supervisor_reads_the_port_line_and_the_port_serves_health_to_the_secret_alone(self):
        self.assertTrue(self.app.wait_for_line("Backend: Running FastAPI on port %d" % self.port))
        secret = self.app.invoke("get_backend_secret")
        self.assertEqual(self.health(secret), (200, {"status": "ok"}))
        status, body = self.health(None)
        self.assertEqual(status, 401)
        self.assertEqual(body["detail"]["code"], "BACKEND_SECRET_REQUIRED")
        self.assertEqual(self.health("0" * 64)[0], 401)
        self.assertEqual(self.app.invoke("get_port"), self.port)
        # handed over in the environment: no other user can read it off the command line
        for pid in launcher_pids(self.install.program):
            with open(f"/proc/{pid}/cmdline", "rb") as stream:
                self.assertNotIn(secret.encode(), stream.read())

    def test_the_backend_runs_under_the_launchers_name(self):
        self.assertEqual(len(launcher_pids(self.install.program)), 1)

    def test_the_page_without_the_secret_is_refused_and_can_read_why(self):
        reply = self.app.execute_async(FETCH_FROM_PAGE, self.port, None)
        self.assertEqual(reply.get("status"), 401, json.dumps(reply))
        self.assertEqual(reply["body"]["detail"]["code"], "BACKEND_SECRET_REQUIRED")

    def test_the_page_reaches_it_across_origins_and_reads_server_timing(self):
        reply = self.app.execute_async(FETCH_FROM_PAGE, self.port, self.app.invoke("get_backend_secret"))
        self.assertEqual(reply.get("status"), 200, json.dumps(reply))
        self.assertEqual(reply["body"], [])
        self.assertRegex(reply["timing"] or "", r"^backend_\w+;dur=")
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/__test/requests", timeout=5) as response:
            log = json.load(response)
        preflights = [entry for entry in log if entry["method"] == "OPTIONS"]
        self.assertTrue(preflights, "WebKit preflights the request")
        self.assertEqual(preflights[-1]["headers"].get("origin"), "app://localhost")

    def test_the_page_opens_a_socket_on_the_socket_io_path(self):
        reply = self.app.execute_async(SOCKET_FROM_PAGE, self.port)
        self.assertTrue(reply.get("first", "").startswith("0{"), json.dumps(reply))

    def test_terminate_stops_the_stand_in(self):
        pids = launcher_pids(self.install.program)
        self.assertEqual(self.app.invoke("terminate_backend"), "Backend terminated successfully")
        self.assertTrue(wait_until(lambda: not any(process_alive(pid) for pid in pids)))
        self.start_backend()  # for the tests that follow


if __name__ == "__main__":
    unittest.main()
