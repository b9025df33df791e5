"""Shell figures in the real window (not a test; run it in a session world,
run_in_session.sh, against a test build): lines per second, the longest frame, the frames
over 50 and 100 ms and the web process's CPU time while the live terminal receives
BENCH_LINES (20,000) streamed lines (one message a line) from a shell that has already
answered once, with the load average beside them, and a script's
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
from bundle_sizes import chunk_named, lazy_part, packed_size, start_page_scripts, static_closure  # noqa: E402
from mongosh_world import place_launcher, remove_placed, seed_orders  # noqa: E402
from plumbing_world import page  # noqa: E402
from signed_in_world import open_shared_world  # noqa: E402

LINES = int(os.environ.get("BENCH_LINES", "20000"))
ROUNDS = int(os.environ.get("BENCH_ROUNDS", "5"))
LIMIT_S = int(os.environ.get("BENCH_STREAM_LIMIT_S", "300"))
SHELL_WAIT = 180.0


# Armed before the command is typed: from the command's own line in the transcript (it was
# sent) to the paint of the last streamed line, the time and the gaps between frames. The
# figures land in window.__streamFigures and settle window.__streamDone, which one long
# execute_async waits on: a poll from outside every second would be WebDriver work in the
# page, inside the frames it measures. Each frame reads only the rows the virtual list has painted.
STREAM_TIMED = """
const [count, command, limitMs, prefix] = arguments;
window.__streamFigures = undefined;
let settle;
window.__streamDone = new Promise((resolve) => { settle = resolve; });
const done = (figures) => { window.__streamFigures = figures; settle(figures); };
const transcript = () => document.querySelector('[data-testid="live-shell-transcript"]');
const rows = (type) => [...transcript().querySelectorAll(`[data-line-type="${type}"]`)];
const text = (row) => (row.lastElementChild ? row.lastElementChild.textContent : '');
const last = prefix + ' ' + (count - 1);
const armed = performance.now();
let sent = null;
let first = null;
let previous = 0;
const gaps = [];
const summary = () => {
  const sorted = [...gaps].sort((a, b) => a - b);
  return {longest: sorted.length ? sorted[sorted.length - 1] : 0, frames: sorted.length,
          over50: sorted.filter((gap) => gap > 50).length, over100: sorted.filter((gap) => gap > 100).length,
          rowsInDom: transcript().querySelectorAll('[data-line-type]').length};
};
(function frame(now) {
  if (sent === null && rows('input').some((row) => text(row).endsWith(command))) { sent = performance.now(); previous = sent; }
  if (sent !== null && now !== undefined) { gaps.push(now - previous); previous = now; }
  const painted = sent === null ? [] : rows('stdout');
  if (first === null && painted.some((row) => text(row).startsWith(prefix + ' '))) first = performance.now();
  if (painted.some((row) => text(row) === last)) {
    done({total: performance.now() - sent, first: first - sent, ...summary()});
    return;
  }
  if (performance.now() - armed > limitMs) {
    // what the window shows instead: the newest painted rows, and whether it stopped following
    const any = [...transcript().querySelectorAll('[data-line-type]')];
    done({timedOut: true, sent: sent !== null, newest: any.slice(-3).map((row) => `${row.getAttribute('data-line-type')}: ${text(row)}`),
          stoppedFollowing: !!document.querySelector('[aria-label="Scroll to bottom"]'), ...summary()});
    return;
  }
  requestAnimationFrame(frame);
})();
"""

AWAIT_STREAM = "const done = arguments[arguments.length - 1]; window.__streamDone.then(done);"

# A first answer from the shell: the stand-in starts mongosh once the socket is open, and
# that start (seconds on a loaded machine) is not part of the stream.
WARM_UP = "print('bench shell ready')"
ANSWERED = """
return [...document.querySelectorAll('[data-testid="live-shell-transcript"] [data-line-type="stdout"]')]
  .some((row) => row.lastElementChild && row.lastElementChild.textContent === arguments[0]);
"""


COMPOSER = '//textarea[@aria-label="MongoDB shell command"]'


def open_live_shell(app, connection_id):
    """Opens a live shell tab on the shop database; true once it is connected."""
    page(app, """t.stores.useTabsStore.getState().addTab({type: 'realtime-shell', title: 'shell: Sample / shop',
        connectionId: arguments[0], database: 'shop', collection: 'tickets'});""", connection_id)
    return wait_until(lambda: app.execute(
        "return (document.querySelector('[data-testid=\"live-shell-status\"]') || {}).textContent === 'Connected';"),
        SHELL_WAIT, 0.5)


def stream_command(count, prefix="line"):
    """One print of count lines "{prefix} 0" to "{prefix} {count - 1}": the stand-in still sends a
    message a line, and mongosh's own print loop (about 100 lines a second on a loaded machine)
    is not what is measured."""
    return f"print(Array.from({{length: {count}}}, (_, i) => '{prefix} ' + i).join('\\n'))"


def timed_stream(app, composer, count, limit_s, prefix="line", send=None):
    """Types the stream's command into the live shell's composer (as a user types it: a value
    set from a script never reaches the composer's state; send(command), when given, types and
    sends it, as the flows do with real keys) and returns what STREAM_TIMED measured in the page."""
    command = stream_command(count, prefix)
    app.execute(STREAM_TIMED, count, command, limit_s * 1000, prefix)
    if send is not None:
        send(command)
    else:
        app.send_keys(app.find(composer), command + "\ue007")
    app.set_script_timeout(limit_s + 30.0)
    try:
        return app.execute_async(AWAIT_STREAM, timeout=limit_s + 60.0)
    finally:
        app.set_script_timeout(30.0)


def stream_figures(streamed, count):
    """The printed figures of a finished stream."""
    return {"stream_ms": round(streamed["total"]), "first_line_ms": round(streamed["first"] or 0),
            "lines_per_second": round(count / (streamed["total"] / 1000.0)),
            "longest_frame_ms": round(streamed["longest"], 1), "frames": streamed["frames"],
            "frames_over_50_ms": streamed["over50"], "frames_over_100_ms": streamed["over100"],
            "rows_in_dom": streamed["rowsInDom"]}


def web_process_cpu_ms(app):
    """CPU time (user + system) of the window's web process so far: a figure that a loaded
    machine stretches far less than wall time."""
    ticks = os.sysconf("SC_CLK_TCK")
    parent = app.executable_pid()
    total = None
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stream:
                name, rest = stream.read().split(") ", 1)
        except OSError:
            continue
        fields = rest.split()
        if name.endswith("(WebKitWebProces") and int(fields[1]) == parent:
            total = (total or 0) + int(fields[11]) + int(fields[12])
    return None if total is None else round(total * 1000 / ticks)


# arguments: connection id, tab id, Base64 script, skip, pagination key. The ms of one execute-shell call.
EXECUTE_TIMED = """
const [connectionId, tabId, query, skip, key] = arguments;
const started = performance.now();
const reply = await t.mongoServiceClient.executeShell(connectionId, {database_name: 'shop', query, skip, limit: 50,
  pagination_key: key, tab_id: tabId});
return {ms: performance.now() - started, key: reply && reply.result && reply.result._metadata
  ? reply.result._metadata.pagination_key : null, rows: reply && reply.result ? reply.result.data.length : null};
"""


def script_split_kb():
    """gzip -9 KB of the start page's scripts, what the workspace page adds, and what the Shell
    tab adds on opening, on turning the live shell on and on its first Format Query."""
    start = static_closure(start_page_scripts())
    workspace = static_closure([chunk_named("DashboardPage")]) - start
    shell_open = static_closure([chunk_named("IntelliShellEditor")]) - start - workspace
    before = start | workspace | shell_open
    parts = {"start_page": start, "workspace_page": workspace, "shell_tab_open": shell_open,
             "live_shell": lazy_part(chunk_named("RealtimeShellTerminal"), before),
             "format_query": lazy_part(chunk_named("formatShellQuery"), before)}
    return {name: round(sum(map(packed_size, chunks)) / 1024, 1) for name, chunks in parts.items()}


def main():
    place_launcher()
    world = open_shared_world("bench@example.com", "shell bench pass", seed=seed_orders(500))
    app = world.app
    try:
        if not open_live_shell(app, world.connection_id):
            raise RuntimeError("the live shell never connected")
        app.send_keys(app.find(COMPOSER), WARM_UP + "\ue007")
        if not wait_until(lambda: app.execute(ANSWERED, "bench shell ready"), SHELL_WAIT, 0.5):
            raise RuntimeError("the live shell never answered")
        load_before = os.getloadavg()[0]
        cpu_before = web_process_cpu_ms(app)
        streamed = timed_stream(app, COMPOSER, LINES, LIMIT_S)
        cpu_after = web_process_cpu_ms(app)
        figures = {"lines": LINES, "load_average": [round(load_before, 1), round(os.getloadavg()[0], 1)],
                   "web_process_cpu_ms": None if None in (cpu_before, cpu_after) else cpu_after - cpu_before}
        if streamed and streamed.get("timedOut"):
            figures["stream_not_finished"] = streamed
        elif streamed:
            figures.update(stream_figures(streamed, LINES))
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
        figures["scripts_gzip_kb"] = script_split_kb()
        print(json.dumps(figures, indent=2))
    finally:
        world.close()
        remove_placed()


if __name__ == "__main__":
    start = time.monotonic()
    main()
    print(f"(took {time.monotonic() - start:.0f} s)", file=sys.stderr)
