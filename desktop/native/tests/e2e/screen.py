"""What a user sees and does in the real window, for end-to-end flows.

A flow reads or clicks an element only once a user could: the element is
displayed, its box is not empty and lies in the viewport (and in the boxes of
the ancestors that clip it), and document.elementFromPoint at the point to be
clicked is the element or inside it. Text that an invisible element holds
proves nothing, so reading it fails the flow.

Clicks and keys go to the window as real X input (xdotool over XTEST) at the
element's place on the screen: WebKitWebDriver's synthetic keys lose Shift in
inputs, textareas and CodeMirror, and a script's click() reaches an element a
scrollbar or an overlay covers. The clipboard is read from the X server.

    screen = Screen(app)
    screen.read('[data-testid="result-json"]')        # its innerText, once seen
    screen.click('button', text='Execute')             # a real click on it
    screen.drag('.handle', 60, 40)                     # pressed, moved and released
    screen.type_text('{"n": 1}')                       # real keys, Shift kept
    screen.clipboard()                                 # the X CLIPBOARD's text
"""
import os
import subprocess
import time

from harness import wait_until
from cloud_world import REPO

# The first element matching arguments[0] (a CSS selector) inside the last element matching
# arguments[2] (or the document) whose trimmed text, aria-label or title is arguments[1] (any
# when null), with what keeps a user from seeing it: {problem} or {x, y, text, box}.
_MATCHING = """
const [selector, wanted, scopeSelector] = arguments;
const scopes = scopeSelector ? [...document.querySelectorAll(scopeSelector)] : [document];
const scope = scopes[scopes.length - 1];
const named = (el) => wanted === null || el.textContent.trim() === wanted ||
  el.getAttribute('aria-label') === wanted || el.getAttribute('title') === wanted;
const all = scope ? [...scope.querySelectorAll(selector)].filter(named) : [];
"""

LOCATE = _MATCHING + """
if (!scope) return {problem: 'no ' + scopeSelector};
if (all.length === 0) return {problem: 'no ' + selector + (wanted === null ? '' : ' named ' + JSON.stringify(wanted))};
const describe = (el) => el.tagName.toLowerCase() + (el.id ? '#' + el.id : '') +
  (el.className && typeof el.className === 'string' ? '.' + el.className.trim().split(/\\s+/).join('.') : '') +
  (el.dataset && el.dataset.testid ? '[data-testid=' + el.dataset.testid + ']' : '');
const seen = (el) => {
  for (let node = el; node && node.nodeType === 1; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (style.display === 'none') return {problem: describe(el) + ' is not displayed (' + describe(node) + ')'};
    if (Number(style.opacity) === 0) return {problem: describe(el) + ' is transparent (' + describe(node) + ')'};
  }
  if (getComputedStyle(el).visibility !== 'visible') return {problem: describe(el) + ' is hidden'};
  const box = el.getBoundingClientRect();
  if (box.width < 1 || box.height < 1)
    return {problem: describe(el) + ' has a box of ' + box.width + 'x' + box.height + ' px'};
  // The part of the box a user can see: inside the viewport and every clipping ancestor.
  let left = Math.max(box.left, 0), top = Math.max(box.top, 0);
  let right = Math.min(box.right, innerWidth), bottom = Math.min(box.bottom, innerHeight);
  for (let node = el.parentElement; node && node !== document.documentElement; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
    const clip = node.getBoundingClientRect();
    left = Math.max(left, clip.left); top = Math.max(top, clip.top);
    right = Math.min(right, clip.left + node.clientWidth); bottom = Math.min(bottom, clip.top + node.clientHeight);
  }
  if (right - left < 1 || bottom - top < 1)
    return {problem: describe(el) + ' lies outside the viewport or its scroll box'};
  const x = Math.floor((left + right) / 2), y = Math.floor((top + bottom) / 2);
  const hit = document.elementFromPoint(x, y);
  if (!hit || !(hit === el || el.contains(hit)))
    return {problem: describe(el) + ' is covered at ' + x + ',' + y + ' by ' + (hit ? describe(hit) : 'nothing')};
  return {x, y, text: el.innerText, box: {left: box.left, top: box.top, width: box.width, height: box.height}};
};
let first = null;
for (const el of all) {
  const state = seen(el);
  if (!state.problem) return state;
  first = first || state;
}
return first;
"""

# Boxes of the elements matching arguments[0] that overlap one another: [[i, j, text i, text j]].
OVERLAPS = """
const boxes = [...document.querySelectorAll(arguments[0])].map((el) => [el, el.getBoundingClientRect()])
  .filter(([, b]) => b.width > 0 && b.height > 0);
const found = [];
for (let i = 0; i < boxes.length; i++)
  for (let j = i + 1; j < boxes.length; j++) {
    const [a, p] = boxes[i], [b, q] = boxes[j];
    if (p.left < q.right - 0.5 && q.left < p.right - 0.5 && p.top < q.bottom - 0.5 && q.top < p.bottom - 0.5)
      found.push([i, j, a.textContent.trim(), b.textContent.trim()]);
  }
return found;
"""

# The characters of every text a user can see (text runs and the strings of ::before and ::after
# boxes inside the viewport), by the first family of the font each is set in: {family: {char: sample}}.
VISIBLE_TEXT = """
const shown = (el) => {
  if (!el.getClientRects().length || getComputedStyle(el).visibility !== 'visible') return false;
  for (let node = el; node && node.nodeType === 1; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (style.display === 'none' || Number(style.opacity) === 0) return false;
  }
  return true;
};
const inView = (r) => r.width > 0 && r.height > 0 && r.bottom > 0 && r.right > 0 && r.top < innerHeight && r.left < innerWidth;
const found = {};
const note = (style, text) => {
  const family = style.fontFamily.split(',')[0].trim().replace(/^["']|["']$/g, '');
  const chars = found[family] = found[family] || {};
  for (const c of text) if (!/\\s/.test(c) && !(c in chars)) chars[c] = text.trim().slice(0, 60);
};
const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
const range = document.createRange();
for (let node = walker.nextNode(); node; node = walker.nextNode()) {
  const el = node.parentElement;
  if (!node.data.trim() || !el || el.closest('script, style, noscript, template') || !shown(el)) continue;
  range.selectNodeContents(node);
  if ([...range.getClientRects()].some(inView)) note(getComputedStyle(el), node.data);
}
for (const el of document.body.querySelectorAll('*')) {
  for (const pseudo of ['::before', '::after']) {
    const style = getComputedStyle(el, pseudo);
    const content = style.content;
    if (!content || content[0] !== '"' || content.length < 3) continue;
    if (shown(el) && inView(el.getBoundingClientRect())) note(style, content.slice(1, -1));
  }
}
return found;
"""

# Watches the editor content arguments[0] until its text ends with arguments[1]: when that showed,
# and how often the store named arguments[2] was written until then.
_WATCH_TYPING = """
const [selector, text, store] = arguments;
const content = document.querySelector(selector);
window.__typedAt = null;
window.__typedWrites = 0;
// The pauses between keys as the page took them: on a busy machine keys come in bursts, and each
// pause of the editors' typing pause (150 ms) or more rightly hands the text on.
window.__typedPauses = 0;
// For each change of the editor's text, the ms from the first key it took to the text in the page
// and to the next frame.
window.__typedKeyLags = [];
let lastKey = null;
let keySince = null;
const onKey = () => {
  const now = performance.now();
  if (lastKey !== null && now - lastKey >= 140) window.__typedPauses += 1;
  lastKey = now;
  if (keySince === null) keySince = now;
};
document.addEventListener('keydown', onKey, true);
const unsubscribe = window.__tarnwickTest.stores[store].subscribe(() => { window.__typedWrites += 1; });
new MutationObserver((_, observer) => {
  if (keySince !== null) {
    const since = keySince;
    const inText = performance.now() - since;
    keySince = null;
    requestAnimationFrame(() => window.__typedKeyLags.push([inText, performance.now() - since]));
  }
  if (!content.textContent.endsWith(text)) return;
  window.__typedAt = Date.now();
  unsubscribe();
  document.removeEventListener('keydown', onKey, true);
  observer.disconnect();
}).observe(content, {childList: true, subtree: true, characterData: true});
return content !== null;
"""


# Records where the pointer was last seen in the page, to place the page on the screen.
_TRACK_POINTER = """
if (!window.__tarnwickPointer) {
  window.__tarnwickPointer = null;
  addEventListener('mousemove', (e) => { window.__tarnwickPointer = [e.clientX, e.clientY]; }, true);
}
window.__tarnwickPointer = null;
return null;
"""


# Store writes one hand-on of typed text may cause (the text, and what follows it, such as the
# query builder's sync): typing writes at most this many per pause the page saw, never one a key.
WRITES_PER_TYPING_PAUSE = 3


# Whether the focused element is (inside) one of the elements LOCATE matches for arguments[0..2].
_FOCUSED = _MATCHING + """
const active = document.activeElement;
return !!active && all.some((el) => el === active || el.contains(active));
"""

# A field's text: an input's value, or the lines a code editor shows (the element or the editor inside it).
_VALUE = """
const el = document.querySelector(arguments[0]);
if (!el) return null;
if (typeof el.value === 'string') return el.value;
const lines = el.querySelectorAll('.cm-line');
if (lines.length > 0) return [...lines].map((line) => line.textContent).join('\\n');
return el.innerText.replace(/\\n$/, '');
"""


class Screen:
    """Visibility checks and real X input on one WebDriver session's window."""

    def __init__(self, app, title="Tarnwick"):
        self.app = app
        self.title = title
        self._origin = None

    # -- seeing

    def locate(self, selector, text=None, scope=None):
        """What LOCATE answers now (a problem or the click point)."""
        return self.app.execute(LOCATE, selector, text, scope)

    def seen(self, selector, text=None, scope=None, timeout=15.0):
        """Waits until a user can see the element; fails with what kept them from it."""
        last = {}

        def check():
            last.clear()
            last.update(self.locate(selector, text, scope) or {"problem": "no answer"})
            return "problem" not in last

        if not wait_until(check, timeout, 0.1):
            raise AssertionError(f"not visible: {last.get('problem')}")
        return dict(last)

    def read(self, selector, text=None, scope=None, timeout=15.0):
        """The innerText of an element a user can see."""
        return self.seen(selector, text, scope, timeout)["text"]

    def wait_text(self, selector, predicate, what, scope=None, timeout=30.0):
        """Waits until a visible element's text satisfies predicate; fails with the last text or problem."""
        last = {}

        def check():
            last.clear()
            last.update(self.locate(selector, None, scope) or {"problem": "no answer"})
            return "problem" not in last and predicate(last["text"])

        if not wait_until(check, timeout, 0.2):
            raise AssertionError(f"{what}: {last.get('problem') or repr(last.get('text', ''))[:600]}")
        return last["text"]

    def painted(self, selector, text=None, scope=None, timeout=15.0):
        """Waits until the element's place on the X screen shows more than one colour (its
        text or content was drawn, not only laid out); fails otherwise."""
        def spread():
            place = self.seen(selector, text, scope, timeout)
            ox, oy = self.origin()
            width, height = self.app.execute("return [innerWidth, innerHeight];")
            box = place["box"]
            left, top = max(0, box["left"]), max(0, box["top"])
            right, bottom = min(width, box["left"] + box["width"]), min(height, box["top"] + box["height"])
            crop = f"{int(right - left)}x{int(bottom - top)}+{int(ox + left)}+{int(oy + top)}"
            shot = subprocess.run(["import", "-window", "root", "-crop", crop, "png:-"],
                                  capture_output=True, check=True, timeout=30).stdout
            measured = subprocess.run(["convert", "png:-", "-format", "%[fx:standard_deviation]", "info:"],
                                      input=shot, capture_output=True, check=True, timeout=30).stdout
            return float(measured or 0) > 0.01

        if not wait_until(spread, timeout, 0.5):
            raise AssertionError(f"{selector} is laid out but nothing is drawn in its place")

    def visible_text(self):
        """{font family: {character: a text it shows in}} over what the page shows."""
        return self.app.execute(VISIBLE_TEXT)

    def overlaps(self, selector):
        """Pairs of matching elements whose boxes overlap."""
        return self.app.execute(OVERLAPS, selector)

    # -- real input (no --sync on moves: xdotool waits forever for a move to where the pointer
    # already is; the X server keeps the events in order anyway)

    def _window(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{self.title}$"],
                               capture_output=True, text=True, timeout=10).stdout.split()
        if not found:
            raise AssertionError(f"no visible window named {self.title}")
        return found[0]

    def frames_drawn(self):
        """Returns once the page has drawn two frames: the DOM runs ahead of the screen."""
        self.app.execute_async("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));")

    def size_window(self, width, height):
        """Sizes the X window as a window manager passes on a user's drag (none runs under Xvfb),
        waits until the page has the size and has drawn two frames at it (a picture taken sooner
        can hold a band of the old size), and forgets the page's place on the screen."""
        for window in subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{self.title}$"],
                                     capture_output=True, text=True, timeout=10).stdout.split():
            subprocess.run(["xdotool", "windowsize", "--sync", window, str(width), str(height)], check=True, timeout=10)
        size = lambda: self.app.execute("return [outerWidth, outerHeight, innerWidth];")  # noqa: E731
        if not wait_until(lambda: size() == [width, height, width], 60, 0.1):
            raise AssertionError(f"the window never took {width}x{height}: {size()}")
        self.frames_drawn()
        self._origin = None

    def origin(self):
        """The screen position of the page's (0, 0), found by moving the pointer into the window."""
        if self._origin is not None:
            return self._origin
        window = self._window()
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                  capture_output=True, text=True, check=True, timeout=10).stdout
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        left, top = int(values["X"]), int(values["Y"])
        width, height = int(values["WIDTH"]), int(values["HEIGHT"])
        self.app.execute(_TRACK_POINTER)
        for step, (fx, fy) in enumerate(((0.5, 0.5), (0.45, 0.55), (0.55, 0.45))):
            sx, sy = left + int(width * fx), top + int(height * fy)
            subprocess.run(["xdotool", "mousemove", str(sx), str(sy)], check=True, timeout=10)
            seen = wait_until(lambda: self.app.execute("return window.__tarnwickPointer;"), 15.0, 0.05)
            if seen:
                self._origin = (sx - seen[0], sy - seen[1])
                return self._origin
            self.app.execute(_TRACK_POINTER)
        raise AssertionError("the page never saw the pointer move into the window")

    def point(self, selector, text=None, scope=None, timeout=15.0):
        """The screen point a real click on the element goes to, once a user can see it."""
        place = self.seen(selector, text, scope, timeout)
        ox, oy = self.origin()
        return str(ox + place["x"]), str(oy + place["y"])

    def hover(self, selector, text=None, scope=None, timeout=15.0):
        x, y = self.point(selector, text, scope, timeout)
        subprocess.run(["xdotool", "mousemove", x, y], check=True, timeout=10)

    def click(self, selector, text=None, scope=None, timeout=15.0, repeat=1):
        """A real click (repeat=2: a double click) at the middle of the element's visible part."""
        x, y = self.point(selector, text, scope, timeout)
        subprocess.run(["xdotool", "windowfocus", "--sync", self._window()], check=True, timeout=10)
        subprocess.run(["xdotool", "mousemove", x, y, "click", "--repeat", str(repeat), "--delay", "80", "1"],
                       check=True, timeout=10)

    def drag(self, selector, dx, dy, text=None, scope=None, timeout=15.0, steps=10):
        """A real press at the middle of the element's visible part, moved by (dx, dy) in small
        steps as a hand moves, and released there."""
        x, y = (int(n) for n in self.point(selector, text, scope, timeout))
        subprocess.run(["xdotool", "windowfocus", "--sync", self._window()], check=True, timeout=10)
        # at a hand's pace: a page may take the press only after its next render, and a move or a
        # release sent within the same instant would find no gesture yet
        moves = []
        for step in range(1, steps + 1):
            moves += ["sleep", "0.06", "mousemove", str(x + dx * step // steps), str(y + dy * step // steps)]
        moves += ["sleep", "0.3"]
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "mousedown", "1", *moves, "mouseup", "1"], check=True, timeout=30)

    def double_click(self, selector, text=None, scope=None, timeout=15.0):
        self.click(selector, text, scope, timeout, repeat=2)

    def click_into(self, selector, text=None, scope=None, timeout=60.0):
        """A real click into a field, returning once the page has given it the focus. WebKit
        hands keys to the page apart from clicks, so keys typed before a busy page has taken
        the click would reach whatever had the focus before (a person waits for the caret)."""
        self.click(selector, text, scope, timeout)
        if not wait_until(lambda: self.app.execute(_FOCUSED, selector, text, scope), timeout, 0.05):
            raise AssertionError(f"{selector} never took the focus after a click")

    def wait_value(self, selector, expected, timeout=60.0):
        """Waits until the field's value is the expected text (keys reach the page one by one)."""
        if not wait_until(lambda: self.app.execute(_VALUE, selector) == expected, timeout, 0.1):
            raise AssertionError(f"{selector} holds {self.app.execute(_VALUE, selector)!r}, not {expected!r}")

    def type_text(self, text):
        """Types text into the focused element with real keys."""
        subprocess.run(["xdotool", "type", "--clearmodifiers", "--delay", "120", text], check=True, timeout=60)

    def type_then_click(self, content, text, store, click_at, delay_ms=14):
        """Types text with real keys into the focused editor whose content element is `content`, a key
        each delay_ms, and clicks the screen point click_at as soon as the last key shows, before the
        editor's typing pause has handed the text on. Answers the seconds the keys took, the ms from
        the last key until the text showed, how often the store named `store` was written until then, and
        how many pauses the page saw between keys (each may rightly hand the text on).
        (A click sent while keys are still queued may reach a busy page before them: the engine passes
        clicks and keys on apart, so a person's click waits for the last character too.)"""
        if not self.app.execute(_WATCH_TYPING, content, text, store):
            raise AssertionError(f"no {content}")
        started = time.time()
        subprocess.run(["xdotool", "type", "--clearmodifiers", "--delay", str(delay_ms), text], check=True, timeout=60)
        last_key = time.time()
        shown = wait_until(lambda: self.app.execute("return window.__typedAt;"), 60.0, 0.02)
        if shown is None:
            raise AssertionError("the typed text never showed")
        subprocess.run(["xdotool", "mousemove", *click_at, "click", "1"], check=True, timeout=10)
        writes, pauses = self.app.execute("return [window.__typedWrites, window.__typedPauses];")
        return last_key - started, shown - last_key * 1000, writes, pauses

    def typed_key_lags(self):
        """After type_then_click, as a figure's text: for each change of the editor's text, the ms from
        the first key it took to the next frame (within one frame is about 17 ms or less)."""
        timed = self.app.execute("return window.__typedKeyLags || [];")
        if not timed:
            return "no change of the text was timed"
        in_text = sorted(pair[0] for pair in timed)
        lags = sorted(pair[1] for pair in timed)
        within = sum(1 for lag in lags if lag <= 1000 / 60)
        return (f"key to its text in the page: median {in_text[len(in_text) // 2]:.1f} ms, slowest {in_text[-1]:.1f} ms; "
                f"key to next frame: median {lags[len(lags) // 2]:.1f} ms, slowest {lags[-1]:.1f} ms, "
                f"{within} of {len(lags)} changes within one frame")

    def keys(self, *combinations):
        """Presses key combinations in turn ("ctrl+a", "BackSpace", "Return")."""
        subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "60", *combinations], check=True, timeout=10)

    # -- the X clipboard and pictures

    @staticmethod
    def clipboard():
        """The CLIPBOARD selection's text as another X program reads it ('' when none owns it)."""
        done = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, timeout=10)
        return done.stdout.decode("utf-8", "replace") if done.returncode == 0 else ""

    def wait_clipboard(self, expected, timeout=10.0):
        if not wait_until(lambda: self.clipboard() == expected, timeout, 0.1):
            raise AssertionError(f"the clipboard holds {self.clipboard()[:200]!r}, not {expected[:200]!r}")

    def picture(self, name):
        """Saves the window as the X server shows it (dialogs and composited layers included,
        which WebDriver's page snapshot can miss) as build/screens/<name>.png; returns the path."""
        folder = os.path.join(REPO, "build", "screens")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, f"{name}.png")
        self.frames_drawn()
        subprocess.run(["import", "-window", self._window(), path], check=True, timeout=30)
        return path

