"""The real window with the local backend stand-in as its bundled backend, and
the page's test hooks (window.__tarnwickTest, test builds only) in reach.

BackendInstall(backend="standin") puts the build's launcher of the stand-in
beside a linked copy of the executable as binaries/py_backend, so the
supervisor starts the stand-in as it would start the real backend.
LOCAL_BACKEND_TEST_CONTROLS turns on the stand-in's /__test/ controls (request
log, scripted tasks, abrupt exit); the backend inherits it.
"""
import json
import os
import urllib.request

from backend_world import BackendInstall
from webdriver import Session

# Resolves once the page's test hooks are installed, with the cached port (or null).
WAIT_FOR_HOOKS = """
const done = arguments[arguments.length - 1];
const started = Date.now();
(function look() {
  if (window.__tarnwickTest) { done(true); return; }
  if (Date.now() - started > 20000) { done(false); return; }
  setTimeout(look, 50);
})();
"""


class StandinInstall(BackendInstall):
    def __init__(self):
        super().__init__(backend="standin")
        self.env["LOCAL_BACKEND_TEST_CONTROLS"] = "1"


def open_window(test_case_class):
    """Starts the window for a test class; sets .install and .app on it."""
    test_case_class.install = StandinInstall()
    test_case_class.app = Session(exe=test_case_class.install.exe, env=test_case_class.install.env, script_timeout=60.0)
    wait_for_hooks(test_case_class.app)


def wait_for_hooks(app):
    app.wait_for_bridge()
    if app.execute_async(WAIT_FOR_HOOKS) is not True:
        raise AssertionError("the page never installed its test hooks; is this a test build?")


def page(app, body, *args):
    """Runs an async function body in the page with `t` = window.__tarnwickTest;
    its value (or {"error": message}) comes back."""
    script = ("const done = arguments[arguments.length - 1];"
              "const t = window.__tarnwickTest;"
              f"(async () => {{ {body} }})().then((value) => done(value === undefined ? null : value),"
              " (error) => done({error: String(error && error.message !== undefined ? error.message : error)}));")
    return app.execute_async(script, *args)


def control(port, method, path, body=None, uid=None):
    """A call of the stand-in's test controls from outside the page (no Origin)."""
    data = json.dumps(body).encode() if body is not None else None
    headers = {"Content-Type": "application/json"} if data is not None else {}
    if uid:
        headers["uid"] = uid
    request = urllib.request.Request(f"http://127.0.0.1:{port}{path}", data=data, method=method, headers=headers)
    with urllib.request.urlopen(request, timeout=10) as response:
        return json.loads(response.read() or b"null")
