"""The cloud stand-in for end-to-end tests, and a window signed in to it.

CloudStandin builds standins/cloud when its sources changed (under a lock, so
parallel suites build it once), starts it on 127.0.0.1 with its test controls
and reads its "Mail to ..." lines. The test build's export names the placeholder
cloud origin; cloud_export() writes a copy of the build's export that names the
stand-in instead, and the window serves that copy (TARNWICK_TEST_ASSET_DIR, test
builds only), so one test build runs against stand-ins on any free port.

    class MyFlow(CloudWorldCase):               # keyring, stand-in, install per test
        def test_something(self):
            app = self.open_signed_in()         # seeds ada@example.com, signs in
            ...                                 # a Session on "/dashboard"
            self.cloud.seed_user(...); self.cloud.fault(...); self.cloud.requests()

Every request goes to 127.0.0.1; the stand-in ends with close() (by its PID).
"""
import fcntl
import html
import json
import os
import re
import shutil
import subprocess
import tempfile
import urllib.error
import unittest
import urllib.parse
import urllib.request

from harness import Lines, stop_process, wait_until
from screen import ON_SCREEN, Screen

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "..", ".."))
STANDIN_DIR = os.path.join(REPO, "standins", "cloud")
CLI = os.path.join(STANDIN_DIR, "dist", "cli.js")
BUILD = os.environ.get("TARNWICK_BUILD_DIR", "")
BUILD_EXPORT = os.path.join(BUILD, "tools", "asset_table_generator", "frontend-out")
PLACEHOLDER_ORIGIN = "https://api.tarnwick.invalid"
# Update checks go to a closed port on this machine and fail there.
NO_NETWORK = {"https_proxy": "http://127.0.0.1:9"}
READY = re.compile(r"Cloud stand-in ready on port (\d+)")
MAIL = re.compile(r"^Mail to (\S+): (.*) (\S+)$")


def _newest_source_time(standin_dir):
    newest = 0.0
    for folder, _, files in os.walk(os.path.join(standin_dir, "src")):
        for name in files:
            newest = max(newest, os.path.getmtime(os.path.join(folder, name)))
    for name in ("package-lock.json", "tsconfig.json"):
        newest = max(newest, os.path.getmtime(os.path.join(standin_dir, name)))
    return newest


def build_standin(standin_dir=STANDIN_DIR, cli=CLI):
    """Installs and compiles a stand-in unless its build is newer than every source. The build's
    lock is package.json: npm-ci.sh takes its own on package-lock.json, and a second lock on
    that file from this process would wait for the first for ever."""
    with open(os.path.join(standin_dir, "package.json")) as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            if os.path.exists(cli) and os.path.getmtime(cli) >= _newest_source_time(standin_dir):
                return
            subprocess.run([os.path.join(REPO, "scripts", "npm-ci.sh"), standin_dir], check=True,
                           stdout=subprocess.DEVNULL)
            subprocess.run(["npm", "run", "--silent", "build"], cwd=standin_dir, check=True,
                           stdout=subprocess.DEVNULL)
        finally:
            fcntl.flock(lock, fcntl.LOCK_UN)


class CloudStandin:
    """One cloud stand-in process with its test controls."""

    def __init__(self, access_token_seconds=None, data_dir=None, timeout=60.0):
        build_standin()
        self.data_dir = data_dir or tempfile.mkdtemp(prefix="tarnwick-cloud-e2e.",
                                                      dir=os.environ.get("TARNWICK_E2E_WORLD"))
        args = ["node", CLI, "--port", "0", "--data-dir", self.data_dir, "--test-controls"]
        if access_token_seconds:
            args += ["--access-token-seconds", str(access_token_seconds)]
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self.out = Lines(self.proc.stdout)
        self.err = Lines(self.proc.stderr)
        line = self.out.wait_for(READY.search, timeout)
        if not line:
            self.close()
            raise RuntimeError(f"the cloud stand-in did not start: {self.err.snapshot()[-10:]}")
        self.port = int(READY.search(line).group(1))
        self.url = f"http://127.0.0.1:{self.port}"

    @property
    def lines(self):
        return self.out.snapshot()

    @property
    def errors(self):
        return self.err.snapshot()

    def mails(self):
        """[(to, subject, link)] of the "Mail to" lines so far."""
        return [m.groups() for m in map(MAIL.match, self.lines) if m]

    def wait_mail(self, to, timeout=60.0, after=0):
        """The first mail to the address after the first `after` of them."""
        def nth():
            found = [line for line in self.lines if line.startswith(f"Mail to {to}: ")]
            return found[after] if len(found) > after else None

        line = wait_until(nth, timeout)
        return MAIL.match(line).groups() if line else None

    # -- the controls under /__test/

    def control(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.url + "/__test" + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"} if data else {})
        try:
            with urllib.request.urlopen(request, timeout=10) as answer:
                return json.loads(answer.read() or b"null").get("data")
        except urllib.error.HTTPError as error:
            raise AssertionError(f"{method} /__test{path}: {error.code} {error.read()[:300]!r}") from None

    # -- the API itself, as the desktop client calls it

    def api(self, method, path, body=None, token=None, org=None):
        """(status, parsed body) of a call under /api/v1, with a bearer token and organisation when given."""
        headers = {"Content-Type": "application/json", "X-Client-Type": "desktop", "X-Client-Platform": "linux"}
        if token:
            headers["Authorization"] = f"Bearer {token}"
        if org:
            headers["X-Organization-Id"] = org
        request = urllib.request.Request(f"{self.url}/api/v1{path}", method=method, headers=headers,
                                         data=None if body is None else json.dumps(body).encode())
        try:
            with urllib.request.urlopen(request, timeout=10) as answer:
                return answer.status, json.loads(answer.read() or b"null")
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read() or b"null")

    def seed_user(self, email, password, **fields):
        """An account (e-mail verified); twoFactor=True answers its TOTP secret and backup codes."""
        return self.control("POST", "/users", {"email": email, "password": password, **fields})

    def join_organization(self, email, owner_email):
        """Makes the account a member of the organisation the other account owns."""
        return self.control("POST", f"/users/{email}/memberships", {"organizationOf": owner_email})

    def sessions(self, email):
        return self.control("GET", f"/users/{email}/sessions")

    def totp(self, email):
        return self.control("GET", f"/users/{email}/totp")["code"]

    def requests(self):
        return self.control("GET", "/requests")

    def fault(self, path, **fields):
        return self.control("POST", "/faults", {"path": path, **fields})

    def close(self):
        stop_process(self.proc)


def cloud_export(cloud):
    """A copy of the build's export whose page and build record name the stand-in's origin."""
    root = tempfile.mkdtemp(prefix="tarnwick-cloud-export.", dir=os.environ.get("TARNWICK_E2E_WORLD"))
    target = os.path.join(root, "export")
    shutil.copytree(BUILD_EXPORT, target)
    replaced = 0
    for folder, _, files in os.walk(target):
        for name in files:
            if not name.endswith((".js", ".html", ".json")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as source:
                text = source.read()
            if PLACEHOLDER_ORIGIN in text:
                replaced += 1
                with open(path, "w", encoding="utf-8", newline="") as out:
                    out.write(text.replace(PLACEHOLDER_ORIGIN, cloud.url))
    if replaced == 0:
        raise RuntimeError(f"the build's export does not name {PLACEHOLDER_ORIGIN}; configure the test build "
                           "with the default TARNWICK_CLOUD_ORIGIN")
    return target


def cloud_env(cloud):
    return {"TARNWICK_TEST_ASSET_DIR": cloud_export(cloud)}


class _NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


def submit_provider_page(url, email):
    """What the browser does on the stand-in provider's page at url: choose the account and send the
    form. Answers (status, Location header, page text); a redirect is not followed."""
    with urllib.request.urlopen(url, timeout=10) as answer:
        shown = answer.read().decode()
    flow = html.unescape(re.search(r'name="flow" value="([^"]+)"', shown).group(1))
    action = urllib.parse.urljoin(url, html.unescape(re.search(r'action="([^"]+)"', shown).group(1)))
    form = urllib.parse.urlencode({"flow": flow, "email": email}).encode()
    opener = urllib.request.build_opener(_NoRedirect)
    try:
        with opener.open(urllib.request.Request(action, data=form, method="POST"), timeout=10) as answer:
            return answer.status, answer.headers.get("Location"), answer.read().decode()
    except urllib.error.HTTPError as error:
        return error.code, error.headers.get("Location"), error.read().decode()


# -- the page

# Where the window is and what a user reads there (ON_SCREEN: the texts drawn in sight).
PAGE = ON_SCREEN + """
const q = (s) => document.querySelector(s);
return {
  path: location.pathname,
  search: location.search,
  dashboard: !!q('[data-testid=dashboard-page]'),
  auth: !!q('[data-testid=auth-page]'),
  alerts: [...document.querySelectorAll('[role=alert]')].map(seenText).filter(Boolean).join(' | '),
  text: document.body ? screenText(document.body) : '',
};
"""


def page(app):
    try:
        return app.execute(PAGE)
    except Exception:  # between two documents
        return {"path": None, "dashboard": False, "auth": False, "alerts": "", "text": ""}


def wait_page(app, predicate, timeout=60.0):
    seen = {}

    def check():
        seen.update(page(app))
        return predicate(seen)

    if not wait_until(check, timeout=timeout, interval=0.2):
        raise AssertionError(f"the page never got there; last: {seen}")
    return dict(seen)


def sign_in(app, email, password, timeout=90.0):
    """Signs in through the real form on "/auth" with real keys (Return submits) and waits for the workspace."""
    wait_page(app, lambda p: p["auth"] and "Sign In" in p["text"], timeout)
    Screen(app).fill_form([["Email", email], ["Password", password]], '[data-testid="auth-page"]')
    return wait_page(app, lambda p: p["dashboard"], timeout)


class CloudWorldCase(unittest.TestCase):
    """A test with a keyring, a cloud stand-in and an install with a backend, and windows on them."""

    access_token_seconds = None

    def setUp(self):
        from backend_world import BackendInstall
        from keyring_daemon import KeyringDaemon
        self.keyring = KeyringDaemon()
        self.addCleanup(self.keyring.close)
        self.cloud = CloudStandin(access_token_seconds=self.access_token_seconds)
        self.addCleanup(self.cloud.close)
        self.install = BackendInstall()
        self.addCleanup(self.install.close)
        self.env = dict(NO_NETWORK, **self.install.env, **cloud_env(self.cloud))

    def open(self, args=(), env=None):
        from webdriver import Session
        app = Session(args=args, exe=self.install.exe, env=dict(self.env, **(env or {})))
        self.addCleanup(app.close)
        app.wait_for_bridge()
        return app

    def open_signed_in(self, email="ada@example.com", password="correct horse battery", seed=True, env=None):
        """A window signed in through the real sign-in form as email (an account seeded first)."""
        if seed:
            self.cloud.seed_user(email, password)
        app = self.open(env=env)
        sign_in(app, email, password)
        return app
