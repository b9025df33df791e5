"""What the connection flows need besides the window: the MongoDB stand-in as a
real process on 127.0.0.1 (optionally with users or a TLS listener), a CA made
with openssl, and helpers that drive the page the way a user does: by labels,
button texts and the driver's own clicks and keys."""
import json
import os
import re
import subprocess
import tempfile

from backend_world import wait_until
from keyboard import window_ids
from screen import ON_SCREEN, Screen
from webdriver import ELEMENT

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "..", ".."))
MONGO_PACKAGE = os.path.join(REPO, "standins", "mongo-server")
MONGO_CLI = os.path.join(MONGO_PACKAGE, "dist", "cli.js")


def _build_mongo_standin():
    if os.path.exists(MONGO_CLI):
        return
    subprocess.run([os.path.join(REPO, "scripts", "npm-ci.sh"), MONGO_PACKAGE], check=True, timeout=300)
    subprocess.run(["npm", "run", "--silent", "build"], cwd=MONGO_PACKAGE, check=True, timeout=300)


class MongoStandin:
    """node dist/cli.js --port 0, users on standard input, TLS from PEM files."""

    def __init__(self, users=None, tls=None):
        _build_mongo_standin()
        args = ["node", MONGO_CLI, "--port", "0"]
        if users:
            args.append("--users-stdin")
        if tls:
            args += ["--tls-cert", tls.cert, "--tls-key", tls.key]
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True)
        self.proc.stdin.write(json.dumps(users) if users else "")
        self.proc.stdin.close()
        line = self.proc.stdout.readline()
        match = re.search(r"ready on port (\d+)", line)
        if not match:
            self.close()
            raise RuntimeError(f"the MongoDB stand-in did not start: {line}")
        self.port = int(match.group(1))

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)
        self.proc.stdout.close()


class Certificates:
    """A throw-away CA and a server certificate for 127.0.0.1 it signed."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="tarnwick-e2e-tls.")
        path = lambda name: os.path.join(self.dir, name)  # noqa: E731
        run = lambda *args: subprocess.run(["openssl", *args], check=True, capture_output=True, timeout=60)  # noqa: E731
        run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Tarnwick e2e CA",
            "-keyout", path("ca.key"), "-out", path("ca.pem"))
        run("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", path("server.key"),
            "-out", path("server.csr"))
        with open(path("server.ext"), "w") as ext:
            ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
        run("x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
            "-CAcreateserial", "-days", "2", "-extfile", path("server.ext"), "-out", path("server.pem"))
        self.ca = path("ca.pem")
        self.cert = path("server.pem")
        self.key = path("server.key")


def xpath_text(text):
    """An XPath string literal for any text."""
    if "'" not in text:
        return f"'{text}'"
    return "concat('" + "', \"'\", '".join(text.split("'")) + "')"


# Notes the text of each element that is added or changed while it is on screen (it has a box).
WATCH_SHOWN_TEXTS = """
if (window.__shownTexts) return null;
window.__shownTexts = [];
const note = (node) => {
  const element = node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement;
  if (!element || element.getClientRects().length === 0) return;
  const text = element.innerText;
  if (text && text.trim()) window.__shownTexts.push(text.slice(0, 4000));
  if (window.__shownTexts.length > 500) window.__shownTexts.splice(0, 100);
};
new MutationObserver((records) => {
  for (const record of records) {
    if (record.type === 'characterData') note(record.target);
    else record.addedNodes.forEach(note);
  }
}).observe(document.body, {subtree: true, childList: true, characterData: true});
return null;
"""


# A selector for the element arguments[0] (marked with data-screen-target), for screen.Screen.
MARK = """
const el = arguments[0];
// a number never given before in this document (a marked element that left it keeps its number)
el.dataset.screenTarget = el.dataset.screenTarget || String(window.__screenTargets = (window.__screenTargets || 0) + 1);
return '[data-screen-target="' + el.dataset.screenTarget + '"]';
"""


class Ui:
    """The page driven by labels and texts, in the topmost dialog when one is open: found by
    XPath, then seen, clicked and typed into as a user does (screen.Screen: real X input where a
    user sees the element, the wheel bringing it into its dialog's view)."""

    def __init__(self, app):
        self.app = app
        self.screen = Screen(app)

    def _scope(self):
        dialogs = self.app.find_all("//*[@role='dialog']")
        return "(//*[@role='dialog'])[last()]" if dialogs else "/"

    def element(self, xpath, timeout=60.0):
        found = wait_until(lambda: self.app.find_all(xpath), timeout)
        if not found:
            raise AssertionError(f"nothing matches {xpath}")
        return found[-1]

    def target(self, element):
        """A CSS selector for a found element, for the screen's checks and input."""
        return self.app.execute(MARK, {ELEMENT: element})

    def button(self, text, timeout=60.0):
        return self.element(f"{self._scope()}//button[normalize-space(.)={xpath_text(text)}]", timeout)

    def click(self, text, timeout=60.0):
        self.press(self.button(text, timeout))

    def press(self, element):
        """A real click, once a user sees the element, nothing covers it and it has stopped moving
        (a dialog that is still opening can lose the click)."""
        target = self.target(element)
        self.screen.seen(target, timeout=60)
        boxes = []

        def settled():
            place = self.screen.locate(target)
            boxes.append(place.get("box") or place.get("problem"))
            return "problem" not in place and boxes[-2:] == [place["box"]] * 2

        if not wait_until(settled, 60.0, 0.1):
            raise AssertionError(f"the element is covered or still moving: {boxes[-1]}")
        self.screen.click(target, timeout=60)

    def double_click(self, element):
        self.screen.double_click(self.target(element), timeout=60)

    def read(self, element):
        """The element's text, once a user sees it."""
        return self.screen.read(self.target(element), timeout=60)

    def fill(self, element, text):
        """Replaces a field's text with real keys (Screen.fill)."""
        self.screen.fill(self.target(element), text, delay_ms=40)

    def field(self, label, timeout=60.0):
        label_xpath = f"{self._scope()}//label[normalize-space(.)={xpath_text(label)}]"
        label_element = self.element(label_xpath, timeout)
        target = self.app.execute("return arguments[0].htmlFor;", {ELEMENT: label_element})
        return self.element(f"//*[@id={xpath_text(target)}]", timeout)

    def type(self, label, text):
        self.fill(self.field(label), text)

    def tab(self, name):
        self.press(self.element(f"{self._scope()}//*[@role='tab'][normalize-space(.)={xpath_text(name)}]"))

    def body_text(self):
        """The text a user reads in the window (ON_SCREEN's screenText)."""
        return self.screen.screen_text()

    def watch(self):
        """From now on every text that shows is noted, so wait_text also finds one that came and went
        between two looks (a message shown for a moment before its dialog closed)."""
        self.app.execute(WATCH_SHOWN_TEXTS)

    def seen(self, text):
        return text in self.body_text() or bool(self.app.execute(
            "return (window.__shownTexts || []).some((shown) => shown.includes(arguments[0]));", text))

    def wait_text(self, text, timeout=60.0):
        shown = wait_until(lambda: self.seen(text), timeout)
        if not shown:
            raise AssertionError(f"{text!r} never showed; the page says:\n{self.body_text()}")

    def banner(self):
        """The result banner's text (without its dismiss button), or None."""
        return self.app.execute(ON_SCREEN + "return seenText(document.querySelector('[data-testid=\"connection-test-result\"] span')) || null;")

    def wait_banner(self, prefix, timeout=60.0):
        text = wait_until(lambda: (b := self.banner()) and b.startswith(prefix) and b, timeout)
        if not text:
            raise AssertionError(f"no banner starting {prefix!r}; it says {self.banner()!r}")
        return text


def visible_windows():
    return set(window_ids(None))


def window_area(window):
    found = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True)
    values = dict(line.split("=", 1) for line in found.stdout.split() if "=" in line)
    return int(values.get("WIDTH", 0)) * int(values.get("HEIGHT", 0))


def choose_file_in_native_dialog(before, path, timeout=60.0, first_key="ctrl+l", window=None):
    """Types a path into the file chooser that opened after `before` was taken (or into `window`),
    and opens it. An open dialog takes it in its location field (ctrl+l); a save dialog in its name
    field (first_key "ctrl+a"). The keys go again, over what the field holds, while the chooser stays
    open: on a loaded machine a chooser that has just mapped can miss the first ones."""
    if window is None:
        new = wait_until(lambda: visible_windows() - before, timeout)
        if not new:
            raise AssertionError("no file chooser opened")
        # The chooser is the largest of them: a tooltip or a completion popup may map beside it.
        window = max(new, key=window_area)
    for attempt in range(3):
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=30)
        keys = [first_key] if attempt == 0 else [first_key, "ctrl+a"]
        for key in keys:
            subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True, timeout=30)
        subprocess.run(["xdotool", "type", "--clearmodifiers", "--delay", "15", path], check=True, timeout=60)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"], check=True, timeout=30)
        if wait_until(lambda: window not in visible_windows(), 20.0):
            return
    raise AssertionError(f"the file chooser did not take {path}")


# Everything the page keeps: both web storages and every IndexedDB record.
PAGE_STORAGE = """
const out = [JSON.stringify({...localStorage}), JSON.stringify({...sessionStorage})];
for (const info of await indexedDB.databases()) {
  const db = await new Promise((resolve, reject) => {
    const request = indexedDB.open(info.name);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  for (const name of db.objectStoreNames) {
    const all = await new Promise((resolve, reject) => {
      const request = db.transaction(name).objectStore(name).getAll();
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    out.push(JSON.stringify(all));
  }
  db.close();
}
return out.join("\\n");
"""


def files_containing(root, needle):
    """Every file under root whose bytes contain the needle."""
    hits = []
    data = needle.encode()
    for folder, _dirs, files in os.walk(root):
        for name in files:
            full = os.path.join(folder, name)
            try:
                with open(full, "rb") as stream:
                    if data in stream.read():
                        hits.append(full)
            except OSError:
                pass
    return hits
