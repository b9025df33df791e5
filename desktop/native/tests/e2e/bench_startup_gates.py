"""Start-up figures of the embedded front-end in the real window, with the
local backend stand-in: process start to the splash's first paint, and the
backend-ready event to the start-up gate's ready state. Not a test; run it in
a session world (run_in_session.sh) against a test build."""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import BackendInstall, wait_until  # noqa: E402
from webdriver import Session  # noqa: E402

MARKS = """
const at = (name) => { const m = performance.getEntriesByName(name)[0]; return m ? performance.timeOrigin + m.startTime : null; };
return {paint: at('tarnwick:splash-first-paint'), ready: at('tarnwick:backend-ready'), gate: at('tarnwick:gate-ready')};
"""


def one_run(install):
    started = time.time() * 1000.0
    app = Session(exe=install.exe, env=dict(install.env, https_proxy="http://127.0.0.1:9"))
    try:
        app.wait_for_bridge()
        marks = {}
        wait_until(lambda: marks.update(app.execute(MARKS)) or marks.get("gate"), timeout=60)
    finally:
        app.close()
    paint = marks["paint"] - started if marks.get("paint") else None
    gate = marks["gate"] - marks["ready"] if marks.get("ready") and marks.get("gate") else None
    return paint, gate


def main():
    runs = int(os.environ.get("BENCH_RUNS", "3"))
    install = BackendInstall(backend="standin")
    try:
        results = [one_run(install) for _ in range(runs)]
    finally:
        install.close()
    for name, index in (("process start to splash first paint", 0), ("backend-ready to gate ready", 1)):
        values = [r[index] for r in results if r[index] is not None]
        shown = ", ".join(f"{v:.0f}" for v in values)
        median = f"{statistics.median(values):.0f} ms" if values else "n/a"
        print(f"{name}: median {median} over {len(values)} runs ({shown})")


if __name__ == "__main__":
    main()
