"""Result viewer figures in the real window (not a test; run it in a session world,
run_in_session.sh, against a test build): per view mode, the median and worst time
from publishing a 50-document reply in the connection store to its first painted
frame, and the frames while scrolling a page of 10,000 documents, each beside the same
scroll over a plain empty and a plain static scroller (the engine's floor on this machine)."""
import json
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from signed_in_world import SignedInWorld, open_collection_tab  # noqa: E402

ROUNDS = int(os.environ.get("BENCH_ROUNDS", "15"))
BIG_PAGE = int(os.environ.get("BENCH_BIG_PAGE", "10000"))

# arguments: mode, count, connection id, tab id. Resolves with the ms to the frame after the paint.
PUBLISH_TIMED = """
const [mode, count, connectionId, tabId] = arguments;
const done = arguments[arguments.length - 1];
const select = [...document.querySelectorAll('select')].find((s) => s.getAttribute('aria-label') === 'View mode');
if (select.value !== mode) {
  Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, mode);
  select.dispatchEvent(new Event('change', {bubbles: true}));
}
const seed = Math.random();
const docs = Array.from({length: count}, (_, i) => ({
  _id: {_ZAD_TWCK_OBJECTID_FIELD: (i.toString(16) + 'a'.repeat(24)).slice(0, 24)},
  n: i, name: 'name ' + i + ' ' + seed, big: {_ZAD_TWCK_INTEGER_FIELD: '9223372036854775807'},
  at: {_ZAD_TWCK_DATE_FIELD: '2024-01-02T00:00:00.000Z'}, tags: ['a', 'b'], address: {city: 'Oslo', zip: i},
}));
const store = window.__tarnwickTest.stores.useQueryResultsStore;
const key = connectionId + '/bench/items';
requestAnimationFrame(() => {
  const started = performance.now();
  store.setState({documents: {...store.getState().documents, [tabId]: {[key]: docs}}});
  requestAnimationFrame(() => setTimeout(() => done(performance.now() - started), 0));
});
"""

# Scrolls a scroller 400 px a frame for up to 3 s; resolves with the frame gaps.
SCROLL_LOOP = """
const scroll = (scroller, done, extra) => requestAnimationFrame(() => {
  const gaps = [];
  const started = performance.now();
  let last = null;
  (function step(now) {
    if (last !== null) gaps.push(now - last);
    last = now;
    scroller.scrollTop += 400;
    if (now - started < 3000 && scroller.scrollTop + scroller.clientHeight < scroller.scrollHeight) requestAnimationFrame(step);
    else done({gaps, ...extra()});
  })(started);
});
"""
SCROLL_TIMED = SCROLL_LOOP + """
const done = arguments[arguments.length - 1];
const view = document.querySelector('[data-testid="result-viewer"]');
const scroller = view.querySelector('[data-testid="result-table"], [data-testid="result-tree"], [data-testid="result-json"]');
scroll(scroller, done, () => ({rows: view.querySelectorAll('tr').length}));
"""
# The floor: the same scroll over a plain scroller of the viewer's size laid over it, once
# empty and once holding 10,000 static text lines. What the engine itself costs a frame on
# this machine (software rendering under Xvfb), beside which the views' figures read.
FLOOR_TIMED = SCROLL_LOOP + """
const [kind] = arguments;
const done = arguments[arguments.length - 1];
const bounds = document.querySelector('[data-testid="result-viewer"]').getBoundingClientRect();
const box = document.createElement('div');
box.style.cssText = `position:fixed;left:${bounds.left}px;top:${bounds.top}px;width:${bounds.width}px;height:${bounds.height}px;` +
  'overflow:auto;background:white;z-index:99999;font:13px monospace;contain:strict';
const inner = document.createElement('div');
if (kind === 'static') {
  for (let i = 0; i < 10000; i++) {
    const line = document.createElement('div');
    line.style.height = '18px';
    line.textContent = '  "name": "name ' + i + ' 0.123456",';
    inner.appendChild(line);
  }
} else inner.style.height = '180000px';
box.appendChild(inner);
document.body.appendChild(box);
scroll(box, (result) => { box.remove(); done(result); }, () => ({}));
"""


def frame_figures(scroll):
    gaps = sorted(scroll["gaps"]) or [0.0]
    return {"frames": len(gaps), "median_ms": round(statistics.median(gaps), 1),
            "p90_ms": round(gaps[int(0.9 * (len(gaps) - 1))], 1), "longest_ms": round(gaps[-1], 1),
            "over_50_ms": sum(1 for gap in gaps if gap > 50)}


def main():
    world = SignedInWorld("bench@example.com", "result bench pass")
    try:
        app, connection_id = world.app, world.connection_id
        tab_id = open_collection_tab(app, connection_id, "bench", "items")
        wait_until(lambda: app.execute("return !!document.querySelector('[data-testid=\"collection-view\"]') && "
                                       "!document.querySelector('[data-testid=\"collection-view\"] [role=\"status\"]');"), 30.0, 0.2)
        figures = {}
        for mode in ("tree", "json", "table"):
            times = [app.execute_async(PUBLISH_TIMED, mode, 50, connection_id, tab_id) for _ in range(ROUNDS)]
            app.execute_async(PUBLISH_TIMED, mode, BIG_PAGE, connection_id, tab_id)
            scroll = app.execute_async(SCROLL_TIMED)
            figures[mode] = {"publish_to_paint_ms": {"median": round(statistics.median(times), 1), "worst": round(max(times), 1)},
                             "scroll": frame_figures(scroll), "rows_in_dom": scroll["rows"]}
            # Each view beside the floor measured right after it, so both see the same load.
            figures[mode]["floor_empty"] = frame_figures(app.execute_async(FLOOR_TIMED, "empty"))
            figures[mode]["floor_static"] = frame_figures(app.execute_async(FLOOR_TIMED, "static"))
        print(json.dumps(figures, indent=2))
    finally:
        world.close()


if __name__ == "__main__":
    main()
