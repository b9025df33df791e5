#!/usr/bin/env python3
"""The benchmark table: each figure of the real program (a test build) beside
the same figure of the floor (tarnwick_floor, a bare GTK window and web view),
runs interleaved floor, ours, floor, ours... Not a test; scripts/bench.sh
builds what it needs and runs this inside run_in_session.sh.

Every run checks its own result before its time counts, and any failed run
ends the benchmark with status 1 and a line naming the step.

With --self-check: one bridge run of each program and one sabotaged
unlock, which must fail; the test command runs this.

Environment: TARNWICK_EXE, BENCH_FLOOR, BENCH_UNLOCK, BENCH_INSTALL (the
programs), BENCH_FRONTEND (the front-end export the executable embeds),
BENCH_RUNS (at least 10), BENCH_ONLY (a comma list of groups: start, bridge,
unlock, install, idle, find, shell, typing), BENCH_SABOTAGE ("install": a wrong digest for our install;
"unlock": a wrong password for our unlock), BENCH_PICTURES (a directory for a
screenshot of each find's painted page), TARNWICK_E2E_WORLD.
"""
import hashlib
import json
import math
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(os.path.dirname(HERE), "tests", "e2e")
FIXTURES = os.path.join(os.path.dirname(HERE), "tests", "fixtures", "https")
sys.path.insert(0, E2E)
from harness import App  # noqa: E402
from page_probe import parse_probe, PROBE_PREFIX  # noqa: E402
from backend_world import wait_until  # noqa: E402
from bench_shell_stream import COMPOSER, open_live_shell, timed_stream  # noqa: E402
from mongosh_world import place_launcher, remove_placed, seed_orders  # noqa: E402
from plumbing_world import page  # noqa: E402
from screen_watch import Screen  # noqa: E402
from signed_in_world import SignedInWorld, open_collection_tab  # noqa: E402
from restored_start import run_restored  # noqa: E402
from bench_typing import TYPED, TYPED_QUERY, TYPING_DELAY_MS, floor_typing_once, ours_typing_runs  # noqa: E402

GROUPS = ("start", "bridge", "unlock", "install", "idle", "find", "shell", "typing")
EVENTS = 10000
CLOSE_TAB_REPLY = "Tab closed!"
MAPPED_LINE = "[TEST] window-mapped "


class BenchFailure(Exception):
    pass


# Runs after the start page's load: the epoch times of its first script and of
# the frame after the sign-in form first shows (the screen the user starts on;
# both programs reach it through the splash and the start-up gate).
START_PROBE = """
const epoch = (entry) => entry ? performance.timeOrigin + entry.startTime : null;
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
const shown = () => [...document.querySelectorAll('input[type=password]')].some((e) => e.getBoundingClientRect().height > 0);
const started = performance.now();
while (!shown() && performance.now() - started < 60000) await frame();
if (!shown()) return {firstScript: epoch(performance.getEntriesByName('tarnwick:first-script')[0]), signIn: null};
await frame();
return {firstScript: epoch(performance.getEntriesByName('tarnwick:first-script')[0]), signIn: performance.timeOrigin + performance.now()};
"""

# The bridge figures on a still page, timed in the page itself. `call()` is
# one round trip answered CLOSE_TAB_REPLY; `emit(count)` asks the native side
# for `count` events, delivered to `window.__benchEvent`. The page's clock
# ticks in whole milliseconds, so round trips are timed in groups.
BRIDGE_PROBE = """
const GROUPS = 20, PER_GROUP = 100, EVENTS = %(events)d;
const check = (reply) => { if (reply !== %(reply)s) throw new Error('reply ' + JSON.stringify(reply)); };
%(binding)s
for (let i = 0; i < 200; i++) check(await call());
const groups = [];
for (let g = 0; g < GROUPS; g++) {
  const start = performance.now();
  for (let i = 0; i < PER_GROUP; i++) check(await call());
  groups.push((performance.now() - start) / PER_GROUP);
}
const eventRuns = {};
for (const mode of %(modes)s) {
  let seen = 0, wrong = null, finish;
  const arrived = new Promise((resolve) => { finish = resolve; });
  window.__benchEvent = (payload) => {
    if (!payload || payload.seq !== seen) wrong = wrong || JSON.stringify(payload);
    seen += 1;
    if (seen === EVENTS) finish(performance.now());
  };
  const start = performance.now();
  const answer = await emit(EVENTS, mode === 'batched');
  const end = await Promise.race([arrived, new Promise((resolve) => setTimeout(() => resolve(null), 30000))]);
  if (answer !== EVENTS || end === null || wrong) {
    return {error: `events (${mode}): answer ${answer}, ${seen} arrived, out of order: ${wrong}`};
  }
  eventRuns[mode] = end - start;
}
groups.sort((a, b) => a - b);
return {roundTripMs: (groups[GROUPS / 2 - 1] + groups[GROUPS / 2]) / 2, events: eventRuns};
"""

OURS_BINDING = """
await __TARNWICK__.listen('bench-events', (event) => window.__benchEvent(event.payload));
const call = () => __TARNWICK__.invoke('close_tab_command');
const emit = (count) => __TARNWICK__.invoke('__test_emit_events', {event: 'bench-events', count});
"""

FLOOR_BINDING = """
window.__floorEvent = (payload) => window.__benchEvent(payload);
const floor = window.webkit.messageHandlers.floor;
const call = () => floor.postMessage({op: 'echo'});
const emit = (count, batched) => floor.postMessage({op: 'emit', count, batched});
"""

STILL_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Bench</title></head>
<body><p>A still page for the bridge figures.</p></body></html>
"""


def bridge_probe(ours):
    return BRIDGE_PROBE % {"events": EVENTS, "reply": repr(CLOSE_TAB_REPLY),
                           "binding": OURS_BINDING if ours else FLOOR_BINDING,
                           "modes": "['one']" if ours else "['one', 'batched']"}


def now_ms():
    return time.time() * 1000.0


def program_output(app):
    lines = (app.out.snapshot() if app.out else [])[-20:] + app.err.snapshot()[-20:]
    return "\n".join("    " + line for line in lines)


def stop(app, ours):
    if app.proc.poll() is None:
        # Ours ends cleanly on SIGINT; the floor has no handler for it.
        app.proc.send_signal(signal.SIGINT if ours else signal.SIGTERM)
    try:
        app.wait(30)
    except subprocess.TimeoutExpired:
        app.kill()


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(entry))
            except OSError:
                pass
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def pss_kib(pid):
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    raise BenchFailure(f"no Pss line for process {pid}")


def comm(pid):
    with open(f"/proc/{pid}/comm") as name:
        return name.read().strip()


def program_pss_mib(pid):
    """PSS of the process and of every process below it (WebKit's, and our backend)."""
    processes = [pid, *descendants(pid)]
    if not any(comm(child).startswith("WebKit") for child in processes[1:]):
        raise BenchFailure("no WebKit process was found below the window's process")
    return sum(pss_kib(p) for p in processes) / 1024.0


def start_once(label, ours, floor, frontend):
    """One launch of the test build or the floor on the start page: exec to mapped, first script,
    sign-in page painted (the page's own frame)."""
    env = {"TARNWICK_TEST_PAGE_PROBE": START_PROBE}
    if ours:
        env["TARNWICK_TEST_REPORT_MAP"] = "1"
    started = now_ms()
    app = App(env=env) if ours else App(args=[frontend, "index.html"], env=env, exe=floor)
    try:
        mapped = app.out.wait_for(MAPPED_LINE, timeout=90)
        if mapped is None:
            raise BenchFailure(f"{label}: the window was never mapped\n{program_output(app)}")
        probe = app.out.wait_for(PROBE_PREFIX, timeout=90)
        if probe is None:
            raise BenchFailure(f"{label}: the start page never finished loading\n{program_output(app)}")
        _, marks = parse_probe(probe)
        if not isinstance(marks, dict) or not marks.get("firstScript") or not marks.get("signIn"):
            raise BenchFailure(f"{label}: the start page reported no first script or no painted sign-in page: "
                               f"{marks}\n{program_output(app)}")
    finally:
        stop(app, ours)
    return {"mapped": float(mapped.split()[-1]) - started, "first_script": marks["firstScript"] - started,
            "sign_in": marks["signIn"] - started}


def bridge_once(label, ours, floor, still_dir):
    env = {"TARNWICK_TEST_PAGE_PROBE": bridge_probe(ours), "TARNWICK_TEST_REPORT_MAP": "1"}
    if ours:
        env["TARNWICK_TEST_ASSET_DIR"] = still_dir
    app = App(env=env) if ours else App(args=[still_dir, "index.html"], env=env, exe=floor)
    try:
        if app.out.wait_for(MAPPED_LINE, timeout=90) is None:
            raise BenchFailure(f"{label}: the window was never mapped\n{program_output(app)}")
        probe = app.out.wait_for(PROBE_PREFIX, timeout=120)
        if probe is None:
            raise BenchFailure(f"{label}: the still page never reported\n{program_output(app)}")
        _, result = parse_probe(probe)
        if not isinstance(result, dict) or "roundTripMs" not in result:
            raise BenchFailure(f"{label}: {result}\n{program_output(app)}")
    finally:
        stop(app, ours)
    return result


def run_start(runs, floor, frontend, table):
    """The test build's map and first script (its switches report them) beside the floor's."""
    for ours in (False, True):
        start_once(f"start warm-up ({'ours' if ours else 'floor'})", ours, floor, frontend)
    samples = {False: [], True: []}
    for run in range(1, runs + 1):
        for ours in (False, True):
            samples[ours].append(start_once(f"start run {run} ({'ours' if ours else 'floor'})", ours, floor,
                                            frontend))
    for key, name, unit in (("mapped", "exec to window mapped (test build)", "ms"),
                            ("first_script", "exec to start page's first script (test build)", "ms")):
        table.append((name, unit, [s[key] for s in samples[False]], [s[key] for s in samples[True]]))


SETTLE_S = 3.0


def probed_frame(label, screen, app, ours):
    """The screen once the probed start page painted its sign-in form and settled."""
    try:
        probe = app.out.wait_for(PROBE_PREFIX, timeout=90)
        marks = parse_probe(probe)[1] if probe else None
        if not isinstance(marks, dict) or not marks.get("signIn"):
            raise BenchFailure(f"{label}: the sign-in page was never painted: {marks}\n{program_output(app)}")
        time.sleep(SETTLE_S)
        return screen.frame()
    finally:
        stop(app, ours)


def shipped_once(label, screen, reference, ours, exe, frontend):
    """One launch, timed from exec to the first frame on screen matching the sign-in page's; PSS once settled."""
    env = {"DISPLAY": screen.display}
    started = now_ms()
    app = App(env=env, exe=exe) if ours else App(args=[frontend, "index.html"], env=env, exe=exe)
    try:
        shown = screen.wait_for(reference, 90, lambda: app.proc.poll() is None)
        if shown is None:
            raise BenchFailure(f"{label}: the sign-in page never appeared on screen\n{program_output(app)}")
        time.sleep(1.5)
        if app.proc.poll() is not None:
            raise BenchFailure(f"{label}: the program ended with status {app.proc.returncode}\n{program_output(app)}")
        memory = program_pss_mib(app.proc.pid)
    finally:
        stop(app, ours)
    return shown - started, memory


def run_start_shipped(runs, floor, shipped, frontend, test_exe, table):
    """The shipped build (no test switches) and the floor, each timed from exec to its sign-in page
    on the screen of a private X server, to its own settled sign-in page: the floor's is the frame
    its probe reported painted; ours is the frame the shipped build settles on once it shows the
    test build's probed sign-in page."""
    screen = Screen()
    try:
        probe = {"DISPLAY": screen.display, "TARNWICK_TEST_PAGE_PROBE": START_PROBE}
        references = {False: probed_frame("start reference (floor)", screen,
                                          App(args=[frontend, "index.html"], env=probe, exe=floor), False)}
        probed = probed_frame("start reference (test build)", screen, App(env=probe, exe=test_exe), True)
        # the shipped build's warm-up: it must reach the test build's probed sign-in page
        app = App(env={"DISPLAY": screen.display}, exe=shipped)
        try:
            reached = screen.wait_for(probed, 90, lambda: app.proc.poll() is None)
            time.sleep(SETTLE_S)
            last = screen.frame()
        finally:
            stop(app, True)
        if reached is None:
            pictures = os.environ.get("BENCH_PICTURES") or tempfile.mkdtemp(prefix="bench-start-")
            screen.save(probed, os.path.join(pictures, "start-test-build.ppm"))
            screen.save(last, os.path.join(pictures, "start-shipped.ppm"))
            raise BenchFailure(f"start (shipped): the shipped build never showed the test build's sign-in page "
                               f"(pictures in {pictures})\n{program_output(app)}")
        references[True] = last
        programs = {False: floor, True: shipped}
        samples = {False: [], True: []}
        for run in range(1, runs + 1):
            for ours in (False, True):
                samples[ours].append(shipped_once(f"start run {run} ({'shipped' if ours else 'floor'})", screen,
                                                  references[ours], ours, programs[ours], frontend))
    finally:
        screen.close()
    table.append(("exec to sign-in page on screen (shipped build)", "ms", [s[0] for s in samples[False]],
                  [s[0] for s in samples[True]]))
    table.append(("PSS, every process of the program (shipped build)", "MiB", [s[1] for s in samples[False]],
                  [s[1] for s in samples[True]]))


def write_still_page():
    still_dir = tempfile.mkdtemp(prefix="bench-still-", dir=os.environ.get("TARNWICK_E2E_WORLD"))
    with open(os.path.join(still_dir, "index.html"), "w") as page:
        page.write(STILL_PAGE)
    return still_dir


def run_bridge(runs, floor, table):
    still_dir = write_still_page()
    floor_runs, ours_runs = [], []
    for run in range(1, runs + 1):
        floor_runs.append(bridge_once(f"bridge run {run} (floor)", False, floor, still_dir))
        ours_runs.append(bridge_once(f"bridge run {run} (ours)", True, floor, still_dir))
    ours_trip = [r["roundTripMs"] * 1000 for r in ours_runs]
    ours_events = [r["events"]["one"] for r in ours_runs]
    table.append(("command round trip, still page", "us", [r["roundTripMs"] * 1000 for r in floor_runs], ours_trip))
    table.append((f"{EVENTS} events vs one script each", "ms", [r["events"]["one"] for r in floor_runs],
                  ours_events))
    table.append((f"{EVENTS} events vs one batched script", "ms", [r["events"]["batched"] for r in floor_runs],
                  ours_events))


IDLE_DOCUMENTS = 10000
IDLE_PAGE = 1000  # the most documents the backend puts on one page
IDLE_SAMPLE_S = 3.0
IDLE_SETTLE_S = 5.0


def thread_cpu(pids):
    """CPU time of each thread of the processes still alive, in seconds, keyed by thread id:
    the schedulers' nanosecond run times (the tick counts of /proc/<pid>/stat are too coarse
    for a quiet process)."""
    spent = {}
    for pid in pids:
        try:
            tasks = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for task in tasks:
            try:
                with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                    spent[int(task)] = int(stat.read().split()[0]) / 1e9
            except OSError:
                pass
    return spent


def idle_samples(label, pid, runs):
    """Per sample of IDLE_SAMPLE_S, the % of one core all processes of the program used."""
    processes = [pid, *descendants(pid)]
    samples = []
    for _ in range(runs):
        before, started = thread_cpu(processes), time.monotonic()
        time.sleep(IDLE_SAMPLE_S)
        after, took = thread_cpu(processes), time.monotonic() - started
        if pid not in after:
            raise BenchFailure(f"{label}: the program ended while idle")
        # a thread that ended meanwhile is lost; one that started counts from nothing
        samples.append(100.0 * sum(spent - before.get(tid, 0.0) for tid, spent in after.items()) / took)
    return samples


def run_idle(runs, floor, table):
    """Idle CPU: ours signed in, a page of a find painted; the floor on its still page."""
    still_dir = write_still_page()
    app = App(args=[still_dir, "index.html"], env={"TARNWICK_TEST_REPORT_MAP": "1"}, exe=floor)
    try:
        if app.out.wait_for(MAPPED_LINE, timeout=90) is None:
            raise BenchFailure(f"idle (floor): the window was never mapped\n{program_output(app)}")
        time.sleep(IDLE_SETTLE_S)
        floor_samples = idle_samples("idle (floor)", app.proc.pid, runs)
    finally:
        stop(app, False)
    world = SignedInWorld("bench@example.com", "idle bench pass", seed=seed_orders(IDLE_DOCUMENTS, "idle"))
    try:
        window, cid = world.app, world.connection_id
        tab = open_collection_tab(window, cid, "shop", "idle")
        # the view's own first run (a page of 50) comes first, so it cannot replace ours
        if not wait_until(lambda: window.execute("return !!document.querySelector('[data-testid=\"result-viewer\"]');"),
                          60.0, 0.2):
            raise BenchFailure("idle (ours): the collection's first page was never shown")
        page(window, """await t.stores.useQueryResultsStore.getState().executeQuery({tabId: arguments[1], connectionId: arguments[0],
            database: 'shop', collection: 'idle', filter: {}, pageLimit: arguments[2], page: 1}); return true;""", cid, tab, IDLE_PAGE)
        shown = wait_until(lambda: window.execute(
            "return document.querySelector('[data-testid=\"result-viewer\"]') ? "
            "(Object.values(window.__tarnwickTest.stores.useQueryResultsStore.getState().documents[arguments[0]] || {})[0] || []).length : 0;",
            tab) == IDLE_PAGE, 60.0, 0.2)
        if not shown:
            raise BenchFailure(f"idle (ours): the page of {IDLE_PAGE} documents was never shown")
        time.sleep(IDLE_SETTLE_S)
        with open(window.pid_path) as pid_file:
            ours_samples = idle_samples("idle (ours)", int(pid_file.read()), runs)
    finally:
        world.close()
    table.append((f"idle CPU, {IDLE_PAGE} of {IDLE_DOCUMENTS} found documents shown ({IDLE_SAMPLE_S:.0f} s samples)",
                  "% core", floor_samples, ours_samples))


FIND_SIZES = (50, 1000)

# Presses Execute with the view's page size set to arguments[0] and resolves with the profiler's
# trace of that press: Execute to the frames after the documents' commit, and the rows shown.
EXECUTE_TIMED = """
const [size, tabId] = arguments;
const done = arguments[arguments.length - 1];
const profiler = window.__TARNWICK_QUERY_PROFILE__;
profiler.enable();
// the active tab's view: the other tabs' views stay mounted, hidden
const view = () => [...document.querySelectorAll('[data-testid="collection-view"]')].find((v) => v.getClientRects().length > 0);
const select = () => view()?.querySelector('select[aria-label="Documents per page"]');
const button = () => [...(view()?.querySelectorAll('button') ?? [])].find((b) => b.textContent.trim() === 'Execute');
const wait = (test, then) => { const start = performance.now(); (function look() {
  if (test()) return then();
  if (performance.now() - start > 60000) return done({error: 'timed out'});
  requestAnimationFrame(look);
})(); };
const ready = () => view() && select() && button() && !button().disabled && !view().querySelector('[role="status"]');
wait(ready, () => {
  if (Number(select().value) !== size) {
    if (![...select().options].some((o) => Number(o.value) === size)) select().add(new Option(String(size), String(size)));
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select(), String(size));
    select().dispatchEvent(new Event('change', {bubbles: true}));
  }
  wait(ready, () => {
    profiler.clear();
    const frames = [];
    let watching = true;
    (function tick(t) { frames.push(performance.now()); if (watching) requestAnimationFrame(tick); })();
    button().click();
    const trace = profiler.forTab(tabId);
    const painted = () => profiler.read().events.find((e) => e.traceId === trace && e.stage === 'query.to_paint_opportunity');
    wait(() => painted(), () => {
      const events = profiler.read().events.filter((e) => e.traceId === trace);
      const begun = events.find((e) => e.stage === 'query.begin').start;
      watching = false;
      events.push(...frames.map((f, i) => ['frame ' + i, f, 0]).map(([stage, start, duration]) => ({stage, start, duration})));
      done({ms: painted().duration, caption: view().querySelector('[data-testid="pagination-info"]')?.textContent ?? '',
            stages: events.map((e) => [e.stage, Math.round((e.start - begun) * 10) / 10, Math.round(e.duration * 10) / 10])});
    });
  });
});
"""

DRIVER_FIND = """
const { MongoClient } = require('mongodb');
(async () => {
  const client = await MongoClient.connect(process.argv[1]);
  const docs = client.db('shop').collection('idle');
  for (const size of process.argv.slice(3).map(Number)) {
    for (let run = 0; run <= Number(process.argv[2]); run++) {
      const start = performance.now();
      const found = await docs.find({}).limit(size).toArray();
      if (found.length !== size) throw new Error('found ' + found.length + ' of ' + size);
      if (run > 0) console.log('find', size, (performance.now() - start).toFixed(3));
    }
  }
  await client.close();
})().catch((e) => { console.error(e); process.exit(1); });
"""


def driver_finds(mongo_port, runs):
    """The official driver's find of each size against the same server, one warm-up each."""
    done = subprocess.run(["node", "-e", DRIVER_FIND, f"mongodb://127.0.0.1:{mongo_port}", str(runs),
                           *map(str, FIND_SIZES)], cwd=os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(HERE))),
                                                                     "standins", "local-backend"),
                          capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        raise BenchFailure(f"find: the driver's find failed: {done.stderr.strip()}")
    times = {size: [] for size in FIND_SIZES}
    for line in done.stdout.splitlines():
        _, size, took = line.split()
        times[int(size)].append(float(took))
    return times


def curl_find(port, headers, cid, size):
    """The backend's find route, timed by curl from the request to the last byte."""
    body = json.dumps({"tabId": "bench", "connectionId": cid, "database": "shop", "collection": "idle", "filter": {},
                       "projection": {}, "sort": {}, "skip": 0, "limit": 0, "pageLimit": size, "page": 1,
                       "operation": "FIND"})
    argv = ["curl", "-sS", "--fail", "-o", "/dev/null", "-w", "%{time_total} %{size_download}", "-X", "POST",
            "--data-binary", body, f"http://127.0.0.1:{port}/api/v1/mongo/execute/{cid}"]
    for name, value in headers.items():
        argv[1:1] = ["-H", f"{name}: {value}"]
    done = subprocess.run(argv, capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise BenchFailure(f"find: curl of the find route failed: {done.stderr.strip()}")
    took, size_download = done.stdout.split()
    if int(size_download) < size * 10:
        raise BenchFailure(f"find: the find route answered {size_download} bytes for {size} documents")
    return float(took) * 1000


RESULT_TABS = 10
FIND_SCRIPT_S = 240
SETTLE_AFTER_CLOSE_S = 3.0


def result_tabs_memory(window, cid, runs):
    """The web process's PSS before opening RESULT_TABS tabs each showing a 1,000-document find, and
    after closing them again, once per run. The engine exposes no heap figure to the page, and the
    page's heap lives in this process."""
    with open(window.pid_path) as pid_file:
        program = int(pid_file.read())
    web = [child for child in descendants(program) if comm(child).startswith("WebKitWebProces")]
    if len(web) != 1:
        raise BenchFailure(f"result tabs: {len(web)} web processes below the window's process")
    before, after = [], []
    for run in range(runs):
        before.append(pss_kib(web[0]) / 1024.0)
        tabs = []
        for n in range(RESULT_TABS):
            tab = open_collection_tab(window, cid, "shop", "idle")
            shown = window.execute_async(EXECUTE_TIMED, 1000, tab, timeout=FIND_SCRIPT_S)
            if not isinstance(shown, dict) or shown.get("caption") != "Documents 1 to 1000":
                raise BenchFailure(f"result tabs: run {run + 1}, tab {n + 1} did not show 1000 documents: {shown}")
            tabs.append(tab)
        for tab in tabs:
            page(window, "t.stores.useTabsStore.getState().removeTab(arguments[0]); return true;", tab)
        if window.execute("return window.__tarnwickTest.stores.useTabsStore.getState().tabs.some("
                          "(tab) => arguments[0].includes(tab.id));", tabs):
            raise BenchFailure(f"result tabs: run {run + 1}: a closed tab is still open")
        time.sleep(SETTLE_AFTER_CLOSE_S)
        after.append(pss_kib(web[0]) / 1024.0)
    print(f"bench: web process PSS (MiB) before and after each round of result tabs: "
          f"{[round(b) for b in before]} / {[round(a) for a in after]}", flush=True)
    return before, after


def print_find_stages(size, runs):
    """Where a press's time goes: each profiler stage's median start (after the press) and
    duration over the runs, in the order the stages began."""
    by_stage = {}
    for events in runs:
        for stage, start, duration in events:
            by_stage.setdefault(stage, []).append((start, duration))
    print(f"bench: find of {size}, profiler stages (median start after the press / duration, ms):", flush=True)
    for stage, seen in sorted(by_stage.items(), key=lambda item: statistics.median(s for s, _ in item[1])):
        print(f"bench:   {stage:40s} {statistics.median(s for s, _ in seen):8.1f} {statistics.median(d for _, d in seen):8.1f}"
              f"  ({len(seen)} of {len(runs)} runs)", flush=True)


def run_find(runs, table):
    """Execute to rows painted for each page size, beside the backend route timed by curl
    and the driver's own find, all in one run against one server."""
    world = SignedInWorld("bench@example.com", "find bench pass", seed=seed_orders(IDLE_DOCUMENTS, "idle"))
    try:
        window, cid = world.app, world.connection_id
        # a timed press waits for the view, the press and the paint, each up to 60 s
        window.set_script_timeout(FIND_SCRIPT_S)
        tab = open_collection_tab(window, cid, "shop", "idle")
        port = window.execute("return window.__tarnwickTest.mongoServiceClient.cachedPort();")
        headers = {"Content-Type": "application/json", "Accept": "application/json",
                   "uid": window.execute("return JSON.parse(localStorage.getItem('user')).id;"),
                   "X-Backend-Secret": window.invoke("get_backend_secret")}
        org = window.execute("return (JSON.parse(sessionStorage.getItem('org') || 'null') || {}).orgId || null;")
        if org:
            headers["x-organization-id"] = org
        painted = {size: [] for size in FIND_SIZES}
        routed = {size: [] for size in FIND_SIZES}
        stages = {size: [] for size in FIND_SIZES}
        for size in FIND_SIZES:
            for run in range(runs + 1):
                shown = window.execute_async(EXECUTE_TIMED, size, tab, timeout=FIND_SCRIPT_S)
                if not isinstance(shown, dict) or "ms" not in shown or shown["caption"] != f"Documents 1 to {size}":
                    raise BenchFailure(f"find of {size}: Execute did not paint {size} documents: {shown}")
                took = curl_find(port, headers, cid, size)
                if run > 0:  # the first of each is a warm-up
                    painted[size].append(shown["ms"])
                    stages[size].append(shown["stages"])
                    routed[size].append(took)
            if os.environ.get("BENCH_PICTURES"):
                window.screenshot(os.path.join(os.environ["BENCH_PICTURES"], f"find-{size}.png"))
        for size in FIND_SIZES:
            print_find_stages(size, stages[size])
        driven = driver_finds(world.mongo.port, runs)
        memory = result_tabs_memory(window, cid, runs)
    finally:
        world.close()
    for size in FIND_SIZES:
        table.append((f"find of {size}: Execute to rows painted vs the route by curl", "ms", routed[size], painted[size]))
        table.append((f"find of {size}: Execute to rows painted vs the driver's find", "ms", driven[size],
                      painted[size]))
        table.append((f"find of {size}: the route by curl vs the driver's find", "ms", driven[size], routed[size]))
    table.append((f"web process PSS, before {RESULT_TABS} result tabs of 1000 documents vs after closing them", "MiB",
                  *memory))


STREAM_LINES = 20000
STREAM_LIMIT_S = 300

# The floor's stream: a WebSocket server on 127.0.0.1 that sends each connection the lines as the
# live shell's backend does, one message a line.
LINE_SERVER = """
const { WebSocketServer } = require('ws');
const count = Number(process.argv[1]);
const server = new WebSocketServer({ host: '127.0.0.1', port: 0 });
server.on('listening', () => console.log('port', server.address().port));
server.on('connection', (socket) => {
  for (let i = 0; i < count; i++) {
    socket.send(JSON.stringify({ type: 'output', stream: 'stdout', data: 'line ' + i, timestamp: new Date().toISOString() }));
  }
});
"""

# The floor's page: the stream's lines appended once a frame to a list of the newest rows, and
# the gaps between frames from the first message to the frame that shows the last line.
FLOOR_STREAM_PROBE = """
const [port, count] = [%(port)d, %(count)d];
const list = document.body.appendChild(document.createElement('div'));
const queued = [];
const socket = new WebSocket('ws://127.0.0.1:' + port + '/');
socket.onmessage = (event) => queued.push(JSON.parse(event.data));
const last = 'line ' + (count - 1);
const gaps = [];
let previous = null;
const started = performance.now();
const shown = await new Promise((resolve) => requestAnimationFrame(function frame(now) {
  if (queued.length) {
    if (previous === null) previous = now;
    for (const message of queued.splice(0).slice(-40)) list.appendChild(document.createElement('div')).textContent = message.data;
    while (list.childElementCount > 40) list.firstElementChild.remove();
  }
  if (previous !== null) { gaps.push(now - previous); previous = now; }
  if (list.lastElementChild && list.lastElementChild.textContent === last) return resolve(true);
  if (performance.now() - started > %(limit)d) return resolve(false);
  requestAnimationFrame(frame);
}));
socket.close();
return {shown, longest: Math.max(0, ...gaps), frames: gaps.length};
"""


def floor_stream_once(label, floor, still_dir, port):
    env = {"TARNWICK_TEST_PAGE_PROBE": FLOOR_STREAM_PROBE % {"port": port, "count": STREAM_LINES,
                                                             "limit": STREAM_LIMIT_S * 1000},
           "TARNWICK_TEST_REPORT_MAP": "1"}
    app = App(args=[still_dir, "index.html"], env=env, exe=floor)
    try:
        probe = app.out.wait_for(PROBE_PREFIX, timeout=STREAM_LIMIT_S + 60)
        if probe is None:
            raise BenchFailure(f"{label}: the still page never reported\n{program_output(app)}")
        _, result = parse_probe(probe)
        if not isinstance(result, dict) or not result.get("shown"):
            raise BenchFailure(f"{label}: the last line was never shown: {result}\n{program_output(app)}")
    finally:
        stop(app, False)
    return result["longest"]


def run_shell(runs, floor, table):
    """The longest frame while STREAM_LINES lines stream into the live shell (a real mongosh of
    the backend stand-in), beside the floor appending the same lines from a bare WebSocket."""
    still_dir = write_still_page()
    server = subprocess.Popen(["node", "-e", LINE_SERVER, str(STREAM_LINES)], stdout=subprocess.PIPE, text=True,
                              cwd=os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(HERE))),
                                               "standins", "local-backend"))
    try:
        first = server.stdout.readline().split()
        if first[:1] != ["port"]:
            raise BenchFailure(f"shell (floor): the line server did not start: {first}")
        floor_samples = [floor_stream_once(f"shell run {run} (floor)", floor, still_dir, int(first[1]))
                         for run in range(runs + 1)][1:]
    finally:
        server.kill()
        server.wait()
    place_launcher()
    world = SignedInWorld("bench@example.com", "shell bench pass", seed=seed_orders(20))
    try:
        window = world.app
        if not open_live_shell(window, world.connection_id):
            raise BenchFailure("shell (ours): the live shell never connected")
        ours_samples = []
        for run in range(runs + 1):  # the first is a warm-up: mongosh's own first answer
            streamed = timed_stream(window, COMPOSER, STREAM_LINES, STREAM_LIMIT_S, prefix=f"run{run}")
            if not isinstance(streamed, dict) or streamed.get("timedOut") or "longest" not in streamed:
                raise BenchFailure(f"shell run {run} (ours): the last line was never shown: {streamed}")
            if run > 0:
                ours_samples.append(streamed["longest"])
    finally:
        world.close()
        remove_placed()
    table.append((f"live shell, {STREAM_LINES} streamed lines: longest frame (floor: a bare WebSocket)", "ms",
                  floor_samples, ours_samples))


def run_typing(runs, floor, table):
    """A key typed at a person's pace (a key each TYPING_DELAY_MS), keydown to the next frame after the
    text took it (median of each run): our SQL and Query editors with results in sight, beside a bare
    editable line in the floor's window (its runs first)."""
    still_dir = write_still_page()
    # each editor's floor types the editor's own text (its shifted keys and all)
    def floor_runs(name, text):
        return [floor_typing_once(f"typing run {run} (floor, {name})", floor, still_dir, BenchFailure, stop, text)
                for run in range(1, runs + 1)]
    floor_sql, floor_query = floor_runs("SQL", TYPED), floor_runs("Query", TYPED_QUERY)
    world = SignedInWorld("bench@example.com", "typing bench pass", seed=seed_orders(60, "users"))
    try:
        sql, query = ours_typing_runs(world.app, world.connection_id, runs, BenchFailure)
    finally:
        world.close()
    pace = f"a key at {1000 // TYPING_DELAY_MS} a second to the next frame"
    table.append((f"{pace}, SQL editor (floor: a bare editable line)", "ms", floor_sql, sql))
    table.append((f"{pace}, Query editor (floor: a bare editable line)", "ms", floor_query, query))


def run_unlock(runs, program, sabotage, table):
    argv = [program, str(runs)] + (["not the master password"] if sabotage == "unlock" else [])
    done = subprocess.run(argv, capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        raise BenchFailure(f"unlock: {done.stderr.strip() or 'exit status ' + str(done.returncode)}")
    rows = [line.split()[1:] for line in done.stdout.splitlines() if line.startswith("unlock ")]
    if len(rows) != runs:
        raise BenchFailure(f"unlock: {len(rows)} runs reported, {runs} expected:\n{done.stdout}")
    table.append(("Argon2id unlock vs libargon2", "ms", [float(r[0]) for r in rows], [float(r[1]) for r in rows]))


def sha256_file(path):
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        for block in iter(lambda: data.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def make_archive(work):
    """An archive shaped like the vendor's: a release directory, bin/, one large
    executable (this machine's shared libraries, which compress about as well
    as a program does) that answers the version probe."""
    release = os.path.join(work, "src", "mongosh-2.4.0-linux-x64")
    os.makedirs(os.path.join(release, "bin"))
    os.makedirs(os.path.join(work, "serve"))
    payload = os.path.join(release, "bin", "mongosh")
    libs = "/usr/lib/x86_64-linux-gnu"
    candidates = sorted((os.path.join(libs, name) for name in os.listdir(libs) if ".so" in name),
                        key=lambda path: os.path.getsize(path) if os.path.isfile(path) else 0, reverse=True)
    with open(payload, "wb") as out:
        out.write(b"#!/bin/sh\necho 2.4.0\nexit 0\n")
        for lib in candidates:
            if out.tell() >= 280 * 1024 * 1024:
                break
            if os.path.isfile(lib):
                with open(lib, "rb") as part:
                    shutil.copyfileobj(part, out)
    os.chmod(payload, 0o755)
    archive = os.path.join(work, "serve", "mongosh-2.4.0-linux-x64.tgz")
    subprocess.run(["tar", "-C", os.path.join(work, "src"), "-czf", archive, "mongosh-2.4.0-linux-x64"], check=True)
    return archive, sha256_file(archive), sha256_file(payload)


def installed_copies(home):
    for folder, _, files in os.walk(home):
        for name in files:
            if name == "mongosh":
                yield os.path.join(folder, name)


def run_install(runs, program, sabotage, table):
    work = tempfile.mkdtemp(prefix="bench-install-", dir=os.environ.get("TARNWICK_E2E_WORLD"))
    certs = os.path.join(work, "certs")
    os.makedirs(certs)
    subprocess.run(["sh", os.path.join(FIXTURES, "make_test_ca.sh"), certs], check=True, capture_output=True)
    archive, digest, payload_digest = make_archive(work)
    ca = os.path.join(certs, "ca.pem")
    server = subprocess.Popen([sys.executable, os.path.join(FIXTURES, "https_server.py"), "--root",
                               os.path.dirname(archive), "--cert", os.path.join(certs, "server.pem"), "--key",
                               os.path.join(certs, "server.key"), "--log", os.devnull],
                              stdout=subprocess.PIPE, text=True)
    try:
        port = server.stdout.readline().split()[-1]
        url = f"https://127.0.0.1:{port}/files/{os.path.basename(archive)}"
        ours_digest = digest[::-1] if sabotage == "install" else digest
        out = os.path.join(work, "out")
        home = os.path.join(work, "home")
        # The floor: libarchive (bsdtar) unpacking the download while the stream is hashed.
        pipeline = (f'set -o pipefail; curl -sS --fail --cacert "{ca}" "{url}" | '
                    f'tee >(sha256sum >"{out}.sha256") | bsdtar -xf - -C "{out}"; status=$?; wait $!; exit $status')

        def floor_run(label):
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            start = time.perf_counter()
            done = subprocess.run(["bash", "-c", pipeline], capture_output=True, text=True, timeout=300)
            took = time.perf_counter() - start
            if done.returncode != 0:
                raise BenchFailure(f"{label}: the pipeline failed (status {done.returncode}): {done.stderr.strip()}")
            with open(out + ".sha256") as streamed:
                if streamed.read().split()[0] != digest:
                    raise BenchFailure(f"{label}: the downloaded stream's digest is not the archive's")
            unpacked = os.path.join(out, "mongosh-2.4.0-linux-x64", "bin", "mongosh")
            if not os.path.isfile(unpacked) or sha256_file(unpacked) != payload_digest:
                raise BenchFailure(f"{label}: the unpacked mongosh is missing or differs from the archive's")
            return took

        def ours_run(label):
            shutil.rmtree(home, ignore_errors=True)
            os.makedirs(home)
            start = time.perf_counter()
            done = subprocess.run([program, url, ours_digest, home, ca], capture_output=True, text=True, timeout=300)
            took = time.perf_counter() - start
            if done.returncode != 0:
                raise BenchFailure(f"{label}: the install failed (status {done.returncode}): {done.stderr.strip()}")
            copies = list(installed_copies(home))
            if len(copies) != 1 or sha256_file(copies[0]) != payload_digest:
                raise BenchFailure(f"{label}: the installed mongosh is missing or differs from the archive's "
                                   f"({copies})")
            return took

        floor_run("install warm-up (floor)")
        ours_run("install warm-up (ours)")
        floor_times, ours_times = [], []
        for run in range(1, runs + 1):
            floor_times.append(floor_run(f"install run {run} (floor)") * 1000)
            ours_times.append(ours_run(f"install run {run} (ours)") * 1000)
        size = os.path.getsize(archive) / (1 << 20)
        table.append((f"mongosh install, {size:.0f} MiB vs libarchive", "ms", floor_times, ours_times))
    finally:
        server.terminate()
        server.wait(10)
        shutil.rmtree(work, ignore_errors=True)


def self_check(floor, unlock):
    """For the test command, in seconds: one bridge run of each program (its
    window's map report, the reply's value, every event in order), and proof
    that a wrong unlock answer fails its run."""
    still_dir = write_still_page()
    for ours in (False, True):
        bridge_once(f"self-check bridge ({'ours' if ours else 'floor'})", ours, floor, still_dir)
    run_unlock(1, unlock, "", [])
    try:
        run_unlock(1, unlock, "unlock", [])
    except BenchFailure as failure:
        if "Incorrect password." not in str(failure):
            raise BenchFailure(f"self-check: the sabotaged unlock failed for another reason: {failure}") from None
    else:
        raise BenchFailure("self-check: an unlock with the wrong password counted as a run")


def print_table(table, runs):
    header = ("figure", "unit", "floor median", "ours median", "ratio", "floor min", "ours min", "ratio of mins")
    rows = []
    ratio = lambda ours, floor: f"{ours / floor:.2f}" if floor > 0 else "-"
    for name, unit, floor, ours in table:
        f_med, o_med, f_min, o_min = statistics.median(floor), statistics.median(ours), min(floor), min(ours)
        rows.append((name, unit, f"{f_med:.2f}", f"{o_med:.2f}", ratio(o_med, f_med), f"{f_min:.2f}",
                     f"{o_min:.2f}", ratio(o_min, f_min)))
    widths = [max(len(str(row[i])) for row in [header, *rows]) for i in range(len(header))]
    line = lambda row: "  ".join(str(cell).ljust(widths[0]) if i == 0 else str(cell).rjust(widths[i])
                                 for i, cell in enumerate(row))
    print(f"\n{runs} runs each, interleaved floor/ours; times from exec; ratio = ours / floor")
    print(line(header))
    print(line(["-" * w for w in widths]))
    for row in rows:
        print(line(row))


def main():
    runs = int(os.environ.get("BENCH_RUNS", "10"))
    only = [g for g in (os.environ.get("BENCH_ONLY") or ",".join(GROUPS)).split(",") if g]
    sabotage = os.environ.get("BENCH_SABOTAGE", "")
    unknown = [g for g in only if g not in GROUPS]
    if unknown:
        print(f"bench: unknown group {unknown[0]} (groups: {', '.join(GROUPS)})", file=sys.stderr)
        return 2
    floor = os.environ["BENCH_FLOOR"]
    table = []
    try:
        if "--self-check" in sys.argv[1:]:
            self_check(floor, os.environ["BENCH_UNLOCK"])
            print("bench: self-check passed")
            return 0
        for group in only:
            print(f"bench: {group} ...", flush=True)
            if group == "start":
                run_start(runs, floor, os.environ["BENCH_FRONTEND"], table)
                run_start_shipped(runs, floor, os.environ["BENCH_SHIPPED"], os.environ["BENCH_SHIPPED_FRONTEND"],
                                  os.environ["TARNWICK_EXE"], table)
                run_restored(runs, lambda label: start_once(label, False, floor, os.environ["BENCH_FRONTEND"])["sign_in"],
                             now_ms, stop, BenchFailure, table)
            elif group == "bridge":
                run_bridge(runs, floor, table)
            elif group == "find":
                run_find(runs, table)
            elif group == "idle":
                run_idle(runs, floor, table)
            elif group == "shell":
                run_shell(runs, floor, table)
            elif group == "typing":
                run_typing(runs, floor, table)
            elif group == "unlock":
                run_unlock(runs, os.environ["BENCH_UNLOCK"], sabotage, table)
            else:
                run_install(runs, os.environ["BENCH_INSTALL"], sabotage, table)
        for name, _, floor_samples, ours_samples in table:
            if len(floor_samples) < runs or len(ours_samples) < runs or not all(
                    math.isfinite(value) and value >= 0 for value in floor_samples + ours_samples):
                raise BenchFailure(f"{name}: not measured ({len(floor_samples)} floor and {len(ours_samples)} "
                                   f"of our samples, {runs} expected)")
    except BenchFailure as failure:
        print(f"bench: FAILED at {failure}", file=sys.stderr)
        return 1
    print_table(table, runs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
