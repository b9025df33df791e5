"""Cold start of the real executable: process start to the start page's first
script. Not a test; scripts/bench-cold-start.sh runs it in a session world.

Each run starts the program, reads the epoch time at which the page's first
inline script set its "tarnwick:first-script" mark (performance.timeOrigin +
the mark's startTime) and subtracts the epoch time just before the process
was started. The first run of a world also pays for the caches it creates
(fonts, web view data), so it is reported apart.
"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import App  # noqa: E402
from page_probe import probe_env, wait_probe  # noqa: E402

PROBE = (
    "const mark = performance.getEntriesByName('tarnwick:first-script')[0];"
    "return JSON.stringify({firstScriptEpochMs: mark ? performance.timeOrigin + mark.startTime : null,"
    " navigationStartEpochMs: performance.timeOrigin});"
)


def one_run():
    started = time.time() * 1000.0
    app = App(env=probe_env(body=PROBE))
    try:
        _, result = wait_probe(app, timeout=120)
    finally:
        app.interrupt()
        try:
            app.wait(30)
        except Exception:
            app.kill()
    if not result or result.get("firstScriptEpochMs") is None:
        return None
    return (result["navigationStartEpochMs"] - started, result["firstScriptEpochMs"] - started)


def main():
    runs = int(os.environ.get("BENCH_RUNS", "5"))
    samples = []
    for index in range(runs):
        sample = one_run()
        if sample is None:
            print(f"run {index + 1}: the start page's first script never reported")
            continue
        navigation, first_script = sample
        label = "first run of a fresh world" if index == 0 else "warm"
        print(f"run {index + 1} ({label}): navigation start {navigation:.0f} ms, first script {first_script:.0f} ms")
        samples.append(first_script)
    if len(samples) > 1:
        warm = samples[1:]
        print(f"cold start to first script: first run {samples[0]:.0f} ms; later runs median {statistics.median(warm):.0f} ms "
              f"(min {min(warm):.0f}, max {max(warm):.0f}, n={len(warm)})")


if __name__ == "__main__":
    main()
