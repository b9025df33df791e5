"""Start-up figure of a window whose session is restored from the keyring: the
backend-ready event to the first workspace screen (the sign-in gate done), and
the compressed size of the start page's script. Not a test; run it in a session
world (run_in_session.sh) against a test build, e.g. scripts/bench-signin.sh."""
import glob
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(__file__))
from bundle_sizes import start_page_script_sizes  # noqa: E402
from cloud_world import BUILD_EXPORT, CloudWorldCase, wait_page  # noqa: E402
from harness import wait_until  # noqa: E402

MARKS = """
const at = (name) => { const m = performance.getEntriesByName(name)[0]; return m ? m.startTime : null; };
return {ready: at('tarnwick:backend-ready'), gate: at('tarnwick:gate-ready'), shown: at('tarnwick:workspace-shown')};
"""


class Bench(CloudWorldCase):
    def runTest(self):
        pass


def main():
    runs = int(os.environ.get("BENCH_RUNS", "3"))
    world = Bench()
    world.setUp()
    figures = []
    after_gate = []
    try:
        first = world.open_signed_in()
        first.close()
        for _ in range(runs):
            app = world.open()
            wait_page(app, lambda p: p["dashboard"], timeout=90)
            marks = {}
            wait_until(lambda: marks.update(app.execute(MARKS)) or marks.get("shown"), timeout=30)
            if marks.get("ready") is not None and marks.get("shown") is not None:
                figures.append(marks["shown"] - marks["ready"])
            if marks.get("gate") is not None and marks.get("shown") is not None:
                after_gate.append(marks["shown"] - marks["gate"])
            app.close()
    finally:
        world.doCleanups()
    for name, values in (("backend-ready to first workspace screen (restored session)", figures),
                         ("start-up gate ready to first workspace screen (restored session)", after_gate)):
        shown = ", ".join(f"{v:.0f}" for v in values)
        median = f"{statistics.median(values):.0f} ms" if values else "n/a"
        print(f"{name}: median {median} over {len(values)} runs ({shown})")
    raw, packed, count = start_page_script_sizes()
    print(f"start page script: {count} file(s), {raw / 1024:.1f} KB, {packed / 1024:.1f} KB gzip -9")
    lazy = glob.glob(os.path.join(BUILD_EXPORT, "_app", "static", "*.js"))
    print(f"all page scripts in the export: {len(lazy)} files")


if __name__ == "__main__":
    main()
