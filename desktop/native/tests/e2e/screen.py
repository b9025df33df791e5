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
from keyboard import window_ids
from webdriver import ELEMENT

# How long the kit waits for an element to be seen or drawn: far past a busy two-core machine's
# slowest draw (one look at the screen there is an X capture and an ImageMagick run), so only
# a real fault reaches it.
SIGHT_LIMIT = 60.0
REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "..", ".."))

# The first element matching arguments[0] (a CSS selector) inside the last element matching
# arguments[2] that is laid out (the last of all when none is; the document when null: a hidden
# tab's view, still mounted, is not where a user looks) whose trimmed text, aria-label or title is arguments[1] (any
# when null), and with arguments[3] only an enabled one (no disabled or aria-disabled control,
# none in a disabled fieldset), with what keeps a user from seeing it: {problem} or {x, y, text, box}.
_MATCHING = """
const [selector, wanted, scopeSelector, enabledOnly] = arguments;
const scopes = scopeSelector ? [...document.querySelectorAll(scopeSelector)] : [document];
const laidOut = scopes.filter((s) => s === document || s.getClientRects().length > 0);
const scope = laidOut.length ? laidOut[laidOut.length - 1] : scopes[scopes.length - 1];
const named = (el) => wanted === null || el.textContent.trim() === wanted ||
  el.getAttribute('aria-label') === wanted || el.getAttribute('title') === wanted;
const enabled = (el) => !enabledOnly || !(el.disabled || el.getAttribute('aria-disabled') === 'true' ||
  el.hasAttribute('data-disabled') || el.closest('fieldset:disabled'));
const all = scope ? [...scope.querySelectorAll(selector)].filter(named).filter(enabled) : [];
"""

# What a user sees of an element (__seen: {problem} or {x, y, text, box}, the point a click goes to
# the middle of its visible part), its text as a user reads it (seenText: its innerText once seen, ''
# otherwise) and the text a user reads in an element (screenText: only the text runs drawn inside
# the viewport and every box that clips them, a line for each block as innerText breaks them, a tab
# between the cells of a row). Suites' page scripts that read what the window shows start with it.
ON_SCREEN = """
const __describe = (el) => el.tagName.toLowerCase() + (el.id ? '#' + el.id : '') +
  (el.className && typeof el.className === 'string' ? '.' + el.className.trim().split(/\\s+/).join('.') : '') +
  (el.dataset && el.dataset.testid ? '[data-testid=' + el.dataset.testid + ']' : '');
// Why an element is not drawn (display none or transparent here or above, or hidden), or null.
const __undrawn = (el) => {
  for (let node = el; node && node.nodeType === 1; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (style.display === 'none') return 'is not displayed (' + __describe(node) + ')';
    if (Number(style.opacity) === 0) return 'is transparent (' + __describe(node) + ')';
  }
  return getComputedStyle(el).visibility !== 'visible' ? 'is hidden' : null;
};
// The part of the viewport a box inside el may show in: the viewport cut by every clipping ancestor.
const __clipOf = (el) => {
  let left = 0, top = 0, right = innerWidth, bottom = innerHeight;
  for (let node = el.parentElement; node && node !== document.documentElement; node = node.parentElement) {
    // inside an SVG only its outer <svg> clips, by its box (an SVG element has no client size)
    const svg = node instanceof SVGElement;
    if (svg && !(node instanceof SVGSVGElement && !(node.parentElement instanceof SVGElement))) continue;
    const style = getComputedStyle(node);
    if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
    const clip = node.getBoundingClientRect();
    left = Math.max(left, clip.left); top = Math.max(top, clip.top);
    right = Math.min(right, clip.left + (svg ? clip.width : node.clientWidth));
    bottom = Math.min(bottom, clip.top + (svg ? clip.height : node.clientHeight));
  }
  return {left, top, right, bottom};
};
const __seen = (el) => {
  const undrawn = __undrawn(el);
  if (undrawn) return {problem: __describe(el) + ' ' + undrawn};
  const box = el.getBoundingClientRect();
  if (box.width < 1 || box.height < 1)
    return {problem: __describe(el) + ' has a box of ' + box.width + 'x' + box.height + ' px'};
  const clip = __clipOf(el);
  const left = Math.max(box.left, clip.left), top = Math.max(box.top, clip.top);
  const right = Math.min(box.right, clip.right), bottom = Math.min(box.bottom, clip.bottom);
  if (right - left < 1 || bottom - top < 1)
    return {problem: __describe(el) + ' lies outside the viewport or its scroll box'};
  const x = Math.floor((left + right) / 2), y = Math.floor((top + bottom) / 2);
  const hit = document.elementFromPoint(x, y);
  if (!hit || !(hit === el || el.contains(hit)))
    return {problem: __describe(el) + ' is covered at ' + x + ',' + y + ' by ' + (hit ? __describe(hit) : 'nothing')};
  return {x, y, text: el.innerText, box: {left: box.left, top: box.top, width: box.width, height: box.height}};
};
// The last element matching a selector that is laid out (the last of all when none is; the body when null).
const __lastLaidOut = (selector) => {
  if (!selector) return document.body;
  const all = [...document.querySelectorAll(selector)];
  const laidOut = all.filter((el) => el.getClientRects().length > 0);
  return (laidOut.length ? laidOut[laidOut.length - 1] : all[all.length - 1]) || null;
};
// Whether an element is drawn where a user may see it: displayed, a box that is not empty and lies
// in the viewport and its clipping ancestors (what lies over it is not asked: a dimmed overlay
// leaves the page readable). A click asks __seen.
const __drawn = (el) => {
  if (!el || __undrawn(el)) return false;
  const box = el.getBoundingClientRect(), clip = __clipOf(el);
  return box.width >= 1 && box.height >= 1 && box.right > clip.left && box.left < clip.right &&
    box.bottom > clip.top && box.top < clip.bottom;
};
const seenText = (el) => (el && !__seen(el).problem ? el.innerText : '');
const screenText = (root) => {
  if (!root || __undrawn(root)) return '';
  // Each element's style and clip are read once a walk: asked afresh for every text node, as
  // __undrawn and __clipOf ask them, the ancestors' styles cost a large page's thread seconds a read.
  const styles = new Map(), hiddenHere = new Map(), clips = new Map();
  const style = (el) => {
    let found = styles.get(el);
    if (found === undefined) styles.set(el, (found = getComputedStyle(el)));
    return found;
  };
  // display none or transparent here or above (__undrawn's walk)
  const hidden = (el) => {
    if (!el || el.nodeType !== 1) return false;
    let found = hiddenHere.get(el);
    if (found === undefined) {
      const own = style(el);
      found = own.display === 'none' || Number(own.opacity) === 0 || hidden(el.parentElement);
      hiddenHere.set(el, found);
    }
    return found;
  };
  const undrawn = (el) => hidden(el) || style(el).visibility !== 'visible';
  // The part of the viewport that node's content may show in (__clipOf(child) is inside(child's parent)).
  const inside = (node) => {
    if (!node || node === document.documentElement) return {left: 0, top: 0, right: innerWidth, bottom: innerHeight};
    let found = clips.get(node);
    if (found !== undefined) return found;
    found = inside(node.parentElement);
    const svg = node instanceof SVGElement;
    const own = style(node);
    if (!(svg && !(node instanceof SVGSVGElement && !(node.parentElement instanceof SVGElement))) &&
        !(own.overflowX === 'visible' && own.overflowY === 'visible')) {
      const clip = node.getBoundingClientRect();
      found = {left: Math.max(found.left, clip.left), top: Math.max(found.top, clip.top),
               right: Math.min(found.right, clip.left + (svg ? clip.width : node.clientWidth)),
               bottom: Math.min(found.bottom, clip.top + (svg ? clip.height : node.clientHeight))};
    }
    clips.set(node, found);
    return found;
  };
  const display = (el) => (el ? style(el).display : 'block');
  // The box that starts a line: the nearest ancestor that is no inline box (a flex or grid item is one).
  const blockOf = (el) => {
    for (let node = el; node && node !== root; node = node.parentElement) {
      const own = display(node);
      if (!own.startsWith('inline') && own !== 'contents') return node;
      if (/(^|-)(flex|grid)$/.test(display(node.parentElement))) return node;
    }
    return root;
  };
  const parts = [];
  let last = null, lastRun = null;
  const range = document.createRange();
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const el = node.parentElement;
    if (!el || !node.data.trim() || el.closest('script, style, noscript, template') || undrawn(el)) continue;
    const clip = inside(el.parentElement);
    range.selectNodeContents(node);
    const runs = [...range.getClientRects()].filter((r) => r.width > 0 && r.height > 0 &&
      r.right > clip.left && r.left < clip.right && r.bottom > clip.top && r.top < clip.bottom);
    if (runs.length === 0) continue;
    const block = blockOf(el);
    const pre = style(el).whiteSpace.startsWith('pre') || style(el).whiteSpace === 'break-spaces';
    const text = pre ? node.data : node.data.replace(/\\s+/g, ' ');
    if (last !== null && block !== last) {
      const cells = block.closest('td, th'), before = last.closest('td, th');
      parts.push(cells && before && cells !== before && cells.parentElement === before.parentElement ? '\\t' : '\\n');
    } else if (last !== null && !/\\s$/.test(parts[parts.length - 1]) && !/^\\s/.test(text)) {
      // Two runs of one line a user reads apart (a gap between them, as a space or a margin
      // leaves, or the next line) are two words: a space that only separates elements is skipped
      // above, and buttons side by side in one box share no text between them.
      const first = runs[0];
      if (first.left - lastRun.right > 2 || first.top >= lastRun.bottom - 1) parts.push(' ');
    }
    parts.push(text);
    last = block;
    lastRun = runs[runs.length - 1];
  }
  return parts.join('').split('\\n').map((line) => line.replace(/^ +| +$/g, '')).join('\\n');
};
"""

LOCATE = _MATCHING + ON_SCREEN + """
if (!scope) return {problem: 'no ' + scopeSelector};
if (all.length === 0) return {problem: 'no ' + (enabledOnly ? 'enabled ' : '') + selector +
  (wanted === null ? '' : ' named ' + JSON.stringify(wanted))};
let first = null;
for (const el of all) {
  const state = __seen(el);
  if (!state.problem) return state;
  first = first || state;
}
return first;
"""

# For the first drawn element LOCATE would match that lies outside the view of a box that scrolls it:
# where the wheel turns it into view ({x, y, direction}: the middle of that box's visible part), null
# when it is in view already (or no scrolling box holds it), false when there is no such element.
_SCROLL_TOWARDS = _MATCHING + ON_SCREEN + """
const el = all.find((e) => !__undrawn(e));
if (!el) return false;
const box = el.getBoundingClientRect();
if (box.width < 1 || box.height < 1) return null;
const scrolls = (node, axis) => {
  const style = getComputedStyle(node);
  const overflow = axis === 'y' ? style.overflowY : style.overflowX;
  return /(auto|scroll)/.test(overflow) &&
    (axis === 'y' ? node.scrollHeight > node.clientHeight : node.scrollWidth > node.clientWidth);
};
for (let node = el.parentElement; node; node = node.parentElement) {
  const isPage = node === document.documentElement;
  for (const axis of ['y', 'x']) {
    if (!isPage && !scrolls(node, axis)) continue;
    const clip = isPage ? {left: 0, top: 0, width: innerWidth, height: innerHeight} : node.getBoundingClientRect();
    const start = axis === 'y' ? clip.top : clip.left;
    const size = axis === 'y' ? (isPage ? innerHeight : node.clientHeight) : (isPage ? innerWidth : node.clientWidth);
    const from = axis === 'y' ? box.top : box.left, to = axis === 'y' ? box.bottom : box.right;
    let direction = null;
    if (to <= start + 1) direction = axis === 'y' ? 'up' : 'left';
    else if (from >= start + size - 1) direction = axis === 'y' ? 'down' : 'right';
    else if (to > start + size && from > start) direction = axis === 'y' ? 'down' : 'right';
    if (!direction) continue;
    const distance = direction === 'down' || direction === 'right' ? to - (start + size) : start - from;
    const view = __clipOf(isPage ? document.body : node.firstElementChild || node);
    const left = Math.max(view.left, isPage ? 0 : clip.left), top = Math.max(view.top, isPage ? 0 : clip.top);
    const right = Math.min(view.right, isPage ? innerWidth : clip.left + node.clientWidth);
    const bottom = Math.min(view.bottom, isPage ? innerHeight : clip.top + node.clientHeight);
    if (right - left < 1 || bottom - top < 1) continue;
    return {x: Math.floor((left + right) / 2), y: Math.floor((top + bottom) / 2), direction, distance: Math.max(0, distance)};
  }
  if (isPage) break;
}
return null;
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


# A select's options as a person sees them in its list: [label, value, row] (row: the option's row in
# the list WebKitGTK opens, where a group's label is a row of its own that the arrow keys stop on too),
# and the chosen option's index.
_OPTIONS = ON_SCREEN + """
const selects = [...document.querySelectorAll(arguments[0])];
const select = selects.find((el) => !__seen(el).problem) || selects[0];
if (!select) return null;
const rows = new Map();
let row = 0;
for (const child of select.children) {
  if (child.tagName === 'OPTGROUP') { row += 1; for (const option of child.children) rows.set(option, row++); }
  else if (child.tagName === 'OPTION') rows.set(child, row++);
}
const options = [...select.options].map((o) => [o.text.trim(), o.value, rows.get(o)]);
return {index: select.selectedIndex, options};
"""


# A selector for the field labelled arguments[0] (its <label>'s text, aria-label or placeholder) in the
# last element matching arguments[1] (or the document), a seen one first: the field is marked with
# data-screen-field when it has no id. null when there is none.
_LABELLED = ON_SCREEN + """
const [label, scopeSelector] = arguments;
const scope = scopeSelector ? __lastLaidOut(scopeSelector) : document;
if (!scope) return null;
const named = (field) => (field.labels && [...field.labels].some((l) => l.textContent.trim() === label)) ||
  field.getAttribute('aria-label') === label || field.getAttribute('placeholder') === label;
const fields = [...scope.querySelectorAll('input, textarea, select, [contenteditable="true"]')].filter(named);
const field = fields.find((f) => !__seen(f).problem) || fields[0];
if (!field) return null;
if (field.id) return '#' + CSS.escape(field.id);
field.dataset.screenField = field.dataset.screenField || String(window.__screenFields = (window.__screenFields || 0) + 1);
return '[data-screen-field="' + field.dataset.screenField + '"]';
"""


def _visible_windows():
    return set(window_ids(None))


# The page's thread beats every 50 ms; the longest gap between beats is the longest it was held.
START_BEATS = """
clearInterval(window.__beatTimer);
window.__beats = [performance.now()];
window.__beatTimer = setInterval(() => window.__beats.push(performance.now()), 50);
"""
LONGEST_GAP = """
clearInterval(window.__beatTimer);
const beats = [...window.__beats, performance.now()];
return Math.max(...beats.slice(1).map((beat, i) => beat - beats[i]));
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
_VALUE = ON_SCREEN + """
const matches = [...document.querySelectorAll(arguments[0])];
const el = matches.find((m) => !__seen(m).problem) || matches[0];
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

    def locate(self, selector, text=None, scope=None, enabled=False):
        """What LOCATE answers now (a problem or the click point)."""
        return self.app.execute(LOCATE, selector, text, scope, enabled)

    def seen(self, selector, text=None, scope=None, timeout=SIGHT_LIMIT, enabled=False):
        """Waits until a user can see the element (with enabled, an enabled one), turning the mouse
        wheel towards it while it lies outside the view of a box that scrolls it; fails with what
        kept them from it."""
        last = {}

        def check():
            last.clear()
            last.update(self.locate(selector, text, scope, enabled) or {"problem": "no answer"})
            if "lies outside the viewport" in last.get("problem", ""):
                self.wheel_towards(selector, text, scope, enabled)  # a person scrolls to it
            return "problem" not in last

        if not wait_until(check, timeout, 0.1):
            raise AssertionError(f"not visible: {last.get('problem')}")
        return dict(last)

    def read(self, selector, text=None, scope=None, timeout=SIGHT_LIMIT):
        """The innerText of an element a user can see."""
        return self.seen(selector, text, scope, timeout)["text"]

    def wait_text(self, selector, predicate, what, scope=None, timeout=30.0):
        """Waits until a visible element's text satisfies predicate (the wheel turned towards the
        element while it lies outside its scroll box's view, as in seen); fails with the last text
        or problem."""
        last = {}

        def check():
            last.clear()
            last.update(self.locate(selector, None, scope) or {"problem": "no answer"})
            if "lies outside the viewport" in last.get("problem", ""):
                self.wheel_towards(selector, None, scope)
            return "problem" not in last and predicate(last["text"])

        if not wait_until(check, timeout, 0.2):
            raise AssertionError(f"{what}: {last.get('problem') or repr(last.get('text', ''))[:600]}")
        return last["text"]

    def screen_text(self, scope=None):
        """The text a user reads in the last laid-out element matching scope (the page when None):
        ON_SCREEN's screenText, '' when there is no such element."""
        return self.app.execute(ON_SCREEN + "return screenText(__lastLaidOut(arguments[0]));", scope)

    def shows(self, text, scope=None, timeout=30.0):
        """Waits until a user reads text (or, given a predicate, a text it accepts) in the last
        element matching scope (the page when None); answers what they read there. Fails with the
        text read last, and says so when the page holds the text where a user cannot see it."""
        accept = text if callable(text) else (lambda shown: text in shown)
        last = [""]

        def check():
            last[0] = self.screen_text(scope)
            return accept(last[0])

        if not wait_until(check, timeout, 0.2):
            held = "" if callable(text) else self.app.execute(ON_SCREEN + """
const root = __lastLaidOut(arguments[0]);
return !!root && root.textContent.replace(/\\s+/g, ' ').includes(arguments[1].replace(/\\s+/g, ' '));""", scope, text)
            where = f" in {scope}" if scope else ""
            hidden = " (the page holds it where a user cannot see it)" if held else ""
            raise AssertionError(f"a user never reads {text if not callable(text) else 'the expected text'!r}{where}{hidden}; "
                                 f"they read: {last[0][-1500:]!r}")
        return last[0]

    def painted(self, selector, text=None, scope=None, timeout=SIGHT_LIMIT):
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

    def colours_down(self, selector, inset=6, margin=16, text=None, scope=None, timeout=SIGHT_LIMIT):
        """The colours the X screen shows down a line inside the element's left edge (inset px in,
        from margin px below its top to margin px above its bottom), as {"#rrggbb": pixels}. Down a
        plain stretch of the element's own surface (a dialog's padding) one colour shows; another
        one is something drawn over it, which a hit test may not tell (WebKit's does not for a
        sticky table cell that paints over a dialog without a z-index)."""
        place = self.seen(selector, text, scope, timeout)
        ox, oy = self.origin()
        box = place["box"]
        x, top = int(ox + box["left"] + inset), int(oy + box["top"] + margin)
        height = int(box["height"] - 2 * margin)
        self.frames_drawn()
        shot = subprocess.run(["import", "-window", "root", "-crop", f"1x{height}+{x}+{top}", "png:-"],
                              capture_output=True, check=True, timeout=30).stdout
        listing = subprocess.run(["convert", "png:-", "txt:-"], input=shot, capture_output=True, check=True, timeout=30).stdout
        colours = {}
        for line in listing.decode().splitlines()[1:]:
            colour = next((word for word in line.split() if word.startswith("#")), None)
            if colour:
                colours[colour[:7].lower()] = colours.get(colour[:7].lower(), 0) + 1
        return colours

    def start_beats(self):
        """Starts a beat on the page's thread every 50 ms (see longest_held)."""
        self.app.execute(START_BEATS)

    def longest_held(self):
        """The longest time in ms since start_beats() that the page's thread went without a beat,
        as a user feels a frozen window; the beats stop."""
        return self.app.execute(LONGEST_GAP)

    def visible_text(self):
        """{font family: {character: a text it shows in}} over what the page shows."""
        return self.app.execute(VISIBLE_TEXT)

    def overlaps(self, selector):
        """Pairs of matching elements whose boxes overlap."""
        return self.app.execute(OVERLAPS, selector)

    # -- real input (no --sync on moves: xdotool waits forever for a move to where the pointer
    # already is; the X server keeps the events in order anyway)

    def _window(self):
        found = window_ids(self.title)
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
        for window in window_ids(self.title):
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
        # The middle first, then near the edges: a page that holds a frame in its middle (the
        # Reports tab) sees no move over the frame, which goes to the frame's own document.
        spots = ((0.5, 0.5), (0.45, 0.55), (0.5, 0.03), (0.03, 0.5), (0.97, 0.97), (0.5, 0.97))
        for step, (fx, fy) in enumerate(spots):
            sx, sy = left + int(width * fx), top + int(height * fy)
            subprocess.run(["xdotool", "mousemove", str(sx), str(sy)], check=True, timeout=10)
            seen = wait_until(lambda: self.app.execute("return window.__tarnwickPointer;"), 15.0 if step < 2 else 4.0, 0.05)
            if seen:
                self._origin = (sx - seen[0], sy - seen[1])
                return self._origin
            self.app.execute(_TRACK_POINTER)
        raise AssertionError("the page never saw the pointer move into the window")

    def wheel_towards(self, selector, text=None, scope=None, enabled=False):
        """One turn of the mouse wheel over the box that scrolls the element (its nearest
        scrolling ancestor, or the page) towards it, as a person scrolls to what they look for;
        answers whether there was a turn to make."""
        where = self.app.execute(_SCROLL_TOWARDS, selector, text, scope, enabled)
        if not where:
            return False
        ox, oy = self.origin()
        button = {"up": "4", "down": "5", "left": "6", "right": "7"}[where["direction"]]
        # a notch moves the box some 40 px or more: as many notches as the distance asks, 50 at most a turn
        notches = max(1, min(50, int(where["distance"] // 40)))
        subprocess.run(["xdotool", "mousemove", str(ox + where["x"]), str(oy + where["y"]), "click", "--repeat", str(notches),
                        "--delay", "20", button], check=True, timeout=30)
        self.frames_drawn()
        return True

    def wheel(self, selector, direction="down", notches=10, text=None, scope=None, timeout=SIGHT_LIMIT):
        """Turns the mouse wheel over the middle of the element's visible part (a list that
        scrolls, say) by that many notches, as a person scrolls on to its end."""
        x, y = self.point(selector, text, scope, timeout)
        button = {"up": "4", "down": "5", "left": "6", "right": "7"}[direction]
        subprocess.run(["xdotool", "mousemove", x, y, "click", "--repeat", str(notches), "--delay", "20", button],
                       check=True, timeout=30)
        self.frames_drawn()

    def point(self, selector, text=None, scope=None, timeout=SIGHT_LIMIT, enabled=False):
        """The screen point a real click on the element goes to, once a user can see it and it has
        stopped moving: the same place over two drawn frames (a dialog that grows recentres itself,
        and a click sent meanwhile lands where its button was)."""
        deadline = time.monotonic() + timeout
        place = self.seen(selector, text, scope, timeout, enabled)
        while True:
            self.frames_drawn()
            again = self.locate(selector, text, scope, enabled) or {}
            if "problem" not in again and again["box"] == place["box"]:
                break
            if time.monotonic() > deadline:
                raise AssertionError(f"{selector} {text or ''} kept moving: {place.get('box')} then {again.get('box') or again.get('problem')}")
            place = self.seen(selector, text, scope, max(1.0, deadline - time.monotonic()), enabled)
        ox, oy = self.origin()
        return str(ox + place["x"]), str(oy + place["y"])

    def hover(self, selector, text=None, scope=None, timeout=SIGHT_LIMIT):
        x, y = self.point(selector, text, scope, timeout)
        subprocess.run(["xdotool", "mousemove", x, y], check=True, timeout=10)

    def click(self, selector, text=None, scope=None, timeout=SIGHT_LIMIT, repeat=1, enabled=False, button=1, hold=None):
        """A real click (repeat=2: a double click; button=3: the secondary button, for a context
        menu; hold="ctrl": with that key held) at the middle of the element's visible part (with
        enabled, of an enabled one)."""
        x, y = self.point(selector, text, scope, timeout, enabled)
        subprocess.run(["xdotool", "windowfocus", "--sync", self._window()], check=True, timeout=10)
        held = ["keydown", hold] if hold else []
        released = ["keyup", hold] if hold else []
        subprocess.run(["xdotool", *held, "mousemove", x, y, "click", "--repeat", str(repeat), "--delay", "80", str(button), *released],
                       check=True, timeout=10)

    def choose(self, selector, option, timeout=60.0, repick=False):
        """Picks the option whose text (or value) is option in a select, as a person does: a real
        click opens the select's list (a popup window of its own), arrow keys move from the chosen
        option to it, Return takes it (one change, as a pick makes); returns
        once the select holds it; with repick, the option already chosen is picked again. (A script
        that sets the value skips what a user meets: the select must be seen, enabled and uncovered.)
        The list's cursor starts on the chosen option and steps over every row, a group's label too."""
        state = wait_until(lambda: self.app.execute(_OPTIONS, selector), timeout, 0.1)
        if not state:
            raise AssertionError(f"no {selector}")
        wanted = next((i for i, (label, value, _) in enumerate(state["options"]) if option in (label, value)), None)
        if wanted is None:
            raise AssertionError(f"{selector} has no option {option!r}: {[o[0] for o in state['options']]}")
        def holds():
            """The chosen index; None once the select is gone (a page that moves on with the pick)."""
            try:
                now = self.app.execute(_OPTIONS, selector)
            except Exception:  # noqa: BLE001 (between two documents)
                return None
            return now["index"] if now else None

        for attempt in range(3):
            state = self.app.execute(_OPTIONS, selector)
            if state is None and attempt > 0:
                return  # the pick took the page elsewhere (an organisation switch reloads it)
            if state["index"] == wanted and not (repick and attempt == 0):
                return
            # from no choice the list's first Down takes its first row
            here = state["options"][state["index"]][2] if state["index"] >= 0 else -1
            steps = state["options"][wanted][2] - here
            before = _visible_windows()
            self.click(selector, timeout=timeout, enabled=True)
            if not wait_until(lambda: _visible_windows() - before, 15.0, 0.1):
                raise AssertionError(f"a click on {selector} opened no list")
            # The list takes keys once it holds the keyboard, a moment after it is shown: keys sent
            # sooner reach the select itself (an arrow there changes it at once, option by option).
            time.sleep(0.5)
            self.keys(*(["Down"] * steps if steps > 0 else ["Up"] * -steps), "Return")
            if not wait_until(lambda: not (_visible_windows() - before), 15.0, 0.1):
                self.keys("Escape")
            wait_until(lambda: holds() in (wanted, None), 15.0, 0.1)
            if holds() is None:
                return
        chosen = self.app.execute(_OPTIONS, selector)
        if chosen["index"] != wanted:
            raise AssertionError(f"{selector} holds {chosen['options'][chosen['index']][0] if chosen['index'] >= 0 else None!r}, not {option!r}")

    def pick_file(self, file_input, path, control=None, text=None, scope=None, timeout=60.0, input_scope=None):
        """Gives a file input (file_input, a selector in the last laid-out input_scope, or scope)
        the file at path, as a pick in the file chooser ends. A window driven by WebDriver answers the engine's file panel itself (WebKit's
        automation session: no desktop chooser shows in it, and a click that would open one
        picks nothing), so the file goes in through WebDriver's element send keys, the standard's
        way for a file input; first the control a user presses to open the chooser (control, text
        in scope) must be in sight, enabled and uncovered. The app's own choosers (the bridge's
        file dialogs) are real ones: connection_world.choose_file_in_native_dialog works them."""
        if control is not None:
            self.seen(control, text, scope, timeout, enabled=True)
        found = self.app.execute(ON_SCREEN + """const root = arguments[1] ? __lastLaidOut(arguments[1]) : document;
            const e = root && root.querySelector(arguments[0]);
            if (!e) return null; const hidden = e.hidden; e.hidden = false; return [e, hidden];""", file_input, input_scope or scope)
        if not found:
            raise AssertionError(f"no {file_input}" + (f" in {input_scope or scope}" if input_scope or scope else ""))
        element, hidden = found
        try:
            self.app.send_keys(element[ELEMENT], path)
        finally:
            self.app.execute("arguments[0].hidden = arguments[1];", element, hidden)

    def field(self, label, scope=None, timeout=60.0):
        """A selector for the field a user finds by its label (its <label>, aria-label or placeholder)."""
        found = wait_until(lambda: self.app.execute(_LABELLED, label, scope), timeout, 0.1)
        if not found:
            raise AssertionError(f"no field labelled {label!r}" + (f" in {scope}" if scope else ""))
        return found

    def fill_form(self, fields, scope=None, submit=True):
        """Types each [label, value] into its labelled field with real keys (Screen.fill), or picks
        it in a labelled select (Screen.choose), and, with submit, presses Return in the last one,
        which submits its form as a person's Enter does."""
        for label, value in fields:
            field = self.field(label, scope)
            if self.app.execute("return document.querySelector(arguments[0]).tagName === 'SELECT';", field):
                self.choose(field, value)
            else:
                self.fill(field, value)
        if submit:
            self.keys("Return")

    def press(self, name, scope=None, timeout=60.0):
        """A real click on the enabled button whose text, aria-label or title is name (in the last
        element matching scope), once a user can see it: what a person presses."""
        self.click("button", name, scope, timeout, enabled=True)

    def context_click(self, selector, text=None, scope=None, timeout=SIGHT_LIMIT):
        """A real click of the secondary button, which opens an element's context menu."""
        self.click(selector, text, scope, timeout, button=3)

    def fill(self, selector, text, timeout=60.0, delay_ms=120):
        """Replaces a field's or editor's text with real keys: a click into it, select all, the text
        (a key each delay_ms); returns once the field shows the text, as a person looks before going on."""
        self.click_into(selector, timeout=timeout)
        self.keys("ctrl+a", "BackSpace")
        if text:
            self.type_text(text, delay_ms)
        self.wait_value(selector, text, timeout)

    def drag(self, selector, dx, dy, text=None, scope=None, timeout=SIGHT_LIMIT, steps=10, hover=0):
        """A real press at the middle of the element's visible part, moved by (dx, dy) in small
        steps as a hand moves, and released there (with hover, after that many small moves on
        the spot, as a hand holds over where it drops)."""
        x, y = (int(n) for n in self.point(selector, text, scope, timeout))
        subprocess.run(["xdotool", "windowfocus", "--sync", self._window()], check=True, timeout=10)
        # at a hand's pace: a page may take the press only after its next render, and a move or a
        # release sent within the same instant would find no gesture yet
        moves = []
        for step in range(1, steps + 1):
            moves += ["sleep", "0.06", "mousemove", str(x + dx * step // steps), str(y + dy * step // steps)]
        for step in range(1, hover + 1):
            moves += ["sleep", "0.25", "mousemove", str(x + dx + 1 + step), str(y + dy + 1)]
        moves += ["sleep", "0.8" if hover else "0.3"]
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "mousedown", "1", *moves, "mouseup", "1"], check=True, timeout=30)

    def drag_onto(self, selector, target, text=None, scope=None, timeout=SIGHT_LIMIT, steps=16):
        """A real drag of the element onto the target element (both seen): pressed at the middle of
        the element's visible part, moved in small steps to the target's and released there; a
        page's HTML drag and drop takes it as a person's drag (the engine starts the drag itself).
        The hand holds over the target a moment before the release: the engine answers each move of
        a drag later, and a release before it has accepted the place drops nothing."""
        x, y = (int(n) for n in self.point(selector, text, scope, timeout))
        tx, ty = (int(n) for n in self.point(target, None, None, timeout))
        self.drag(selector, tx - x, ty - y, text, scope, timeout, steps, hover=4)

    def double_click(self, selector, text=None, scope=None, timeout=SIGHT_LIMIT):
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

    def type_text(self, text, delay_ms=120):
        """Types text into the focused element with real keys, a key each delay_ms; a line break is
        the Return key (xdotool types it as Linefeed, a key the engine inserts nothing for)."""
        for number, line in enumerate(text.split("\n")):
            if number:
                subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"], check=True, timeout=10)
                time.sleep(delay_ms / 1000)
            if line:
                subprocess.run(["xdotool", "type", "--clearmodifiers", "--delay", str(delay_ms), line], check=True,
                               timeout=60 + len(line) * delay_ms / 1000)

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

