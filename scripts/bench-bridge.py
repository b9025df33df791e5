#!/usr/bin/env python3
"""Bridge benchmark (not a timed test): in the real web view of a test build,
   - the round-trip latency of a small invoke (close_tab_command), median of 1000 calls one after another;
   - the throughput of 10,000 small events from native code to the page (a test-only command emits them from
     a task thread; the clock runs in the page from the call until the last event arrived).

Usage: scripts/bench-bridge.py [BUILD_DIR]   (default /tmp/build-bridge; needs -DTARNWICK_TEST_BUILD=ON)
It starts its own private X server and session bus through tests/e2e/run_in_session.sh.
"""
import os
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
E2E = os.path.join(ROOT, "desktop", "native", "tests", "e2e")

# The engine's clock in pages ticks in whole milliseconds, too coarse for one
# call, so the 1000 calls are timed in 50 groups of 20 back-to-back calls: the
# median group time / 20 is the median round trip; the whole run gives the mean.
LATENCY = """
const [groups, perGroup, done] = arguments;
(async () => {
  const groupTimes = [];
  const begin = performance.now();
  for (let g = 0; g < groups; g++) {
    const start = performance.now();
    for (let i = 0; i < perGroup; i++) await __TARNWICK__.invoke("close_tab_command");
    groupTimes.push(performance.now() - start);
  }
  done({groupTimes, total: performance.now() - begin});
})().catch((error) => done({error: String(error)}));
"""

THROUGHPUT = """
const [count, done] = arguments;
let seen = 0;
let start = 0;
__TARNWICK__.listen("bench-events", () => {
  seen += 1;
  if (seen === count) done({ms: performance.now() - start});
}).then(() => {
  start = performance.now();
  return __TARNWICK__.invoke("__test_emit_events", {event: "bench-events", count});
}).catch((error) => done({error: String(error)}));
"""


def inner():
    sys.path.insert(0, E2E)
    from webdriver import Session

    with Session(script_timeout=120) as app:
        app.wait_for_bridge()
        app.execute_async(LATENCY, 5, 20)  # warm-up
        result = app.execute_async(LATENCY, 50, 20)
        if "error" in result:
            raise SystemExit(f"latency run failed: {result}")
        per_call = sorted(t / 20 for t in result["groupTimes"])
        print(f"invoke round trip (close_tab_command), 1000 calls: median {statistics.median(per_call):.3f} ms "
              f"(groups of 20), mean {result['total'] / 1000:.3f} ms, slowest group {per_call[-1]:.3f} ms a call")
        for run in range(3):
            result = app.execute_async(THROUGHPUT, 10000)
            if "error" in result:
                raise SystemExit(f"event run failed: {result}")
            ms = result["ms"]
            print(f"events native -> page, run {run + 1}: 10000 events in {ms:.1f} ms "
                  f"({10000 / (ms / 1000):.0f} events/s)")


def main():
    if os.environ.get("TARNWICK_E2E_WORLD"):
        inner()
        return
    build = sys.argv[1] if len(sys.argv) > 1 else "/tmp/build-bridge"
    exe = os.path.join(build, "tarnwick")
    if not os.path.exists(exe):
        raise SystemExit(f"no executable at {exe}; build with -DTARNWICK_TEST_BUILD=ON first")
    env = dict(os.environ, TARNWICK_EXE=exe)
    sys.exit(subprocess.call([os.path.join(E2E, "run_in_session.sh"), sys.executable, os.path.abspath(__file__)],
                             env=env))


if __name__ == "__main__":
    main()
