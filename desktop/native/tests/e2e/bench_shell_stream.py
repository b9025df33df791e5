"""Shell figures in the real window (not a test; run it in a session world,
run_in_session.sh, against a test build): lines per second and the longest frame
while the live terminal receives BENCH_LINES (20,000) streamed lines, and a script's
second page read by its pagination key against the same page from a fresh run.
The local backend stand-in runs its npm mongosh from the application's own mongosh path."""
import base64
import json
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from mongosh_world import place_launcher, remove_placed, seed_orders  # noqa: E402
from plumbing_world import page  # noqa: E402
from signed_in_world import open_shared_world  # noqa: E402

LINES = int(os.environ.get("BENCH_LINES", "20000"))
ROUNDS = int(os.environ.get("BENCH_ROUNDS", "5"))
SHELL_WAIT = 180.0


# Counts frames from the command's send to the last line's paint in the transcript store.
STREAM_TIMED = """
const [count] = arguments;
// the figures land in window.__streamFigures; the caller polls, as the stream outlasts one WebDriver call
window.__streamFigures = undefined;
const done = (figures) => { window.__streamFigures = figures; };
const composer = document.querySelector('textarea[aria-label="MongoDB shell command"]');
const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
const last = 'line ' + (count - 1);
const shown = () => [...document.querySelectorAll('[data-testid="live-shell-transcript"] [data-line-type="stdout"]')]
  .some((row) => row.lastElementChild && row.lastElementChild.textContent === last);
let previous = performance.now();
let longest = 0;
let first = null;
const started = previous;
const firstLine = () => document.querySelector('[data-testid="live-shell-transcript"] [data-line-type="stdout"]');
setter.call(composer, `for (let i = 0; i < ${count}; i++) print('line ' + i)`);
composer.dispatchEvent(new Event('input', {bubbles: true}));
composer.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));
(function frame(now) {
  if (now !== undefined) { longest = Math.max(longest, now - previous); previous = now; }
  if (first === null && firstLine()) first = performance.now();
  if (shown()) { done({total: performance.now() - started, first: first === null ? null : first - started, longest}); return; }
  if (performance.now() - started > 300000) { done(null); return; }
  requestAnimationFrame(frame);
})();
"""

# arguments: connection id, tab id, Base64 script, skip, pagination key. The ms of one execute-shell call.
EXECUTE_TIMED = """
const [connectionId, tabId, query, skip, key] = arguments;
const started = performance.now();
const reply = await t.mongoServiceClient.executeShell(connectionId, {database_name: 'shop', query, skip, limit: 50,
  pagination_key: key, tab_id: tabId});
return {ms: performance.now() - started, key: reply && reply.result && reply.result._metadata
  ? reply.result._metadata.pagination_key : null, rows: reply && reply.result ? reply.result.data.length : null};
"""


def main():
    place_launcher()
    world = open_shared_world("bench@example.com", "shell bench pass", seed=seed_orders(500))
    app = world.app
    try:
        page(app, """t.stores.useTabsStore.getState().addTab({type: 'realtime-shell', title: 'shell: Sample / shop',
            connectionId: arguments[0], database: 'shop', collection: 'tickets'});""", world.connection_id)
        if not wait_until(lambda: app.execute(
                "return (document.querySelector('[data-testid=\"live-shell-status\"]') || {}).textContent === 'Connected';"),
                SHELL_WAIT, 0.5):
            raise RuntimeError("the live shell never connected")
        app.execute(STREAM_TIMED, LINES)
        streamed = wait_until(lambda: app.execute("return window.__streamFigures === undefined ? false : window.__streamFigures;"),
                              300.0, 1.0)
        figures = {"lines": LINES}
        if streamed:
            figures.update({"stream_ms": round(streamed["total"]), "first_line_ms": round(streamed["first"] or 0),
                            "lines_per_second": round(LINES / (streamed["total"] / 1000.0)),
                            "longest_frame_ms": round(streamed["longest"], 1)})
        script = base64.b64encode(b'db.getCollection("tickets").find({}).sort({n: 1})').decode()
        by_key, fresh = [], []
        for round_number in range(ROUNDS):
            tab = f"bench-{round_number}"
            first = page(app, EXECUTE_TIMED, world.connection_id, tab, script, 0, None)
            second = page(app, EXECUTE_TIMED, world.connection_id, tab, script, 50,
                          first["key"])
            by_key.append(second["ms"])
            again = page(app, EXECUTE_TIMED, world.connection_id, tab, script, 50,
                         None)
            fresh.append(again["ms"])
        figures.update({"page2_by_key_median_ms": round(statistics.median(by_key), 1),
                        "page2_fresh_run_median_ms": round(statistics.median(fresh), 1), "rounds": ROUNDS})
        print(json.dumps(figures, indent=2))
    finally:
        world.close()
        remove_placed()


if __name__ == "__main__":
    start = time.monotonic()
    main()
    print(f"(took {time.monotonic() - start:.0f} s)", file=sys.stderr)
