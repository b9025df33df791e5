"""The typing figure: a key typed at a person's pace, from its keydown in the page to the next
frame after the text took it. Ours is the SQL editor of a signed-in window with its results in
sight; the floor is a bare editable line in the floor's window. Both take the same real keys
(xdotool over XTEST) and are timed by the same watcher."""
import json
import statistics
import subprocess

from harness import App, wait_until
from keyboard import focus, window_ids
from page_probe import parse_probe, PROBE_PREFIX
from plumbing_world import page
from screen import Screen as ScreenKit

# A fast typist's pace: ten keys a second.
TYPING_DELAY_MS = 100
TYPED = "SELECT name FROM users WHERE name = 'ana'"
TYPED_QUERY = '{"n": {"$gt": 10}, "status": "shipped"}'
TYPING_LIMIT_MS = 60_000

# Watches `field` until its text ends with `text`: for each change of the text, the ms from the
# first key it took to the next frame. Installs window.__benchTyping = {lags, done}.
WATCHER = """
const watch = (field, text) => {
  const state = {lags: [], done: false};
  let keySince = null;
  const onKey = () => { if (keySince === null) keySince = performance.now(); };
  document.addEventListener('keydown', onKey, true);
  new MutationObserver((_, observer) => {
    if (keySince !== null) {
      const since = keySince;
      keySince = null;
      requestAnimationFrame(() => state.lags.push(performance.now() - since));
    }
    if (!field.textContent.endsWith(text)) return;
    observer.disconnect();
    document.removeEventListener('keydown', onKey, true);
    requestAnimationFrame(() => requestAnimationFrame(() => { state.done = true; }));
  }).observe(field, {childList: true, subtree: true, characterData: true});
  window.__benchTyping = state;
};
"""

FLOOR_PROBE = WATCHER + """
const field = document.body.appendChild(document.createElement('div'));
field.contentEditable = 'true';
field.style.cssText = 'font: 14px monospace; min-height: 20px; width: 600px; border: 1px solid #888; padding: 4px;';
field.focus();
watch(field, %(text)s);
console.log('bench-typing-ready');
const started = performance.now();
while (!window.__benchTyping.done && performance.now() - started < %(limit)d) {
  await new Promise((resolve) => setTimeout(resolve, 20));
}
return window.__benchTyping;
"""

FLOOR_TITLE = "Tarnwick floor"
SQL_VIEW = '[data-testid="sql-view"]'
SQL_EDITOR = f'{SQL_VIEW} [data-testid="sql-editor"]'
COLLECTION_VIEW = '[data-testid="collection-view"]'
QUERY_EDITOR = f'{COLLECTION_VIEW} [contenteditable="true"][aria-label="Query"]'


def type_keys(text):
    subprocess.run(["xdotool", "type", "--clearmodifiers", "--delay", str(TYPING_DELAY_MS), text], check=True,
                   timeout=120)


def median_lag(label, typed, failure):
    if not isinstance(typed, dict) or not typed.get("done") or not typed.get("lags"):
        raise failure(f"{label}: the typed text never showed whole: {typed}")
    return statistics.median(typed["lags"])


def floor_typing_once(label, floor, still_dir, failure, stop, text=TYPED):
    """One run of the floor: a fresh floor window on the still page, a line of its own focused,
    `text` typed into it."""
    env = {"TARNWICK_TEST_PAGE_PROBE": FLOOR_PROBE % {"text": json.dumps(text), "limit": TYPING_LIMIT_MS}}
    app = App(args=[still_dir, "index.html"], env=env, exe=floor)
    try:
        # the engine writes console messages to standard error
        if app.err.wait_for("bench-typing-ready", timeout=60) is None:
            raise failure(f"{label}: the floor's line was never ready")
        windows = window_ids(FLOOR_TITLE)
        if not windows:
            raise failure(f"{label}: no floor window")
        focus(windows[0])
        type_keys(text)
        probe = app.out.wait_for(PROBE_PREFIX, timeout=TYPING_LIMIT_MS / 1000 + 60)
        if probe is None:
            raise failure(f"{label}: the floor never reported")
        _, typed = parse_probe(probe)
        return median_lag(label, typed, failure)
    finally:
        stop(app, False)


def typed_runs(window, kit, click_at, content, text, runs, label, failure):
    """Runs of one of our editors: emptied by real keys, then `text` typed into it."""
    samples = []
    for run in range(runs):
        kit.click_into(click_at)
        kit.keys("ctrl+a", "BackSpace")
        if not window.execute("return !!document.querySelector(arguments[0]);", content):
            raise failure(f"{label}: no {content}")
        window.execute(WATCHER + "watch(document.querySelector(arguments[0]), arguments[1]);", content, text)
        type_keys(text)
        wait_until(lambda: window.execute("return window.__benchTyping.done;"), TYPING_LIMIT_MS / 1000, 0.05)
        samples.append(median_lag(f"{label} run {run + 1}", window.execute("return window.__benchTyping;"), failure))
    return samples


def results_in_sight(window, kit, scope, caption, what, failure):
    """Execute in `scope`, then its results' caption: as a user has them while writing the next query."""
    kit.press("Execute", scope)
    try:
        kit.wait_text(f"{scope} [data-testid=\"pagination-info\"]", lambda text: text == caption, what, timeout=60)
    except AssertionError as error:
        dialogs = window.execute("return [...document.querySelectorAll('[role=\"dialog\"]')].map((d) => d.innerText);")
        raise failure(f"{error}; dialogs {dialogs}") from None


def ours_typing_runs(window, connection_id, runs, failure):
    """Runs of our SQL editor and then of the collection tab's Query editor, each with results in sight."""
    page(window, "await t.stores.useConnectionStore.getState().connectToDatabase(arguments[0]);", connection_id)
    kit = ScreenKit(window)
    page(window, """t.stores.useTabsStore.getState().addTab({type: 'sql-to-mongo', title: 'SQL to Mongo: shop',
        connectionId: arguments[0], database: 'shop', collection: ''});""", connection_id)
    kit.wait_text(SQL_EDITOR, lambda text: "SELECT * FROM users;" in text, "the SQL tab did not open", timeout=60)
    results_in_sight(window, kit, SQL_VIEW, "Showing 1 to 50", "typing (ours): the default statement showed no results",
                     failure)
    sql = typed_runs(window, kit, SQL_EDITOR, f"{SQL_EDITOR} .cm-content", TYPED, runs, "typing (ours, SQL)", failure)
    page(window, """t.stores.useTabsStore.getState().addTab({type: 'collection', title: 'users',
        connectionId: arguments[0], database: 'shop', collection: 'users'});""", connection_id)
    results_in_sight(window, kit, COLLECTION_VIEW, "Documents 1 to 50", "typing (ours): the collection showed no documents",
                     failure)
    query = typed_runs(window, kit, QUERY_EDITOR, QUERY_EDITOR, TYPED_QUERY, runs, "typing (ours, Query)", failure)
    return sql, query
