"""The restored-session start: exec to the workspace painted, for a window whose session the
keyring restores (a user who signed in before), beside the floor's exec to its own first painted
screen. The floor cannot restore a session; its first screen is the export's sign-in page, so the
ratio says what the restore costs on top of a bare window showing the same export."""
import json

from cloud_world import CloudWorldCase
from harness import App
from page_probe import PROBE_PREFIX, parse_probe

# Runs after each finished load: the epoch time of the frame after the workspace first shows,
# when this load reaches it.
WORKSPACE_PROBE = """
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
const shown = () => { const e = document.querySelector('[data-testid=dashboard-page]'); if (!e) return false;
  const box = e.getBoundingClientRect(); return box.width > 0 && box.height > 0; };
const started = performance.now();
while (!shown() && performance.now() - started < 60000) await frame();
if (!shown()) return {workspace: null, path: location.pathname};
await frame();
return {workspace: performance.timeOrigin + performance.now()};
"""

EMAIL = "restored@example.com"
PASSWORD = "restored start pass"


class RestoredWorld(CloudWorldCase):
    def runTest(self):
        pass


def workspace_painted(app, timeout):
    """The epoch ms the probe reported for the painted workspace, or None."""
    def reported(line):
        if PROBE_PREFIX not in line:
            return False
        _, value = parse_probe(line)
        return isinstance(value, dict) and bool(value.get("workspace"))
    line = app.out.wait_for(reported, timeout=timeout)
    return parse_probe(line)[1]["workspace"] if line else None


def run_restored(runs, floor_once, now_ms, stop, failure, table):
    """floor_once(label) gives the floor's exec to sign-in page painted; ours is timed here from exec."""
    world = RestoredWorld()
    world.setUp()
    try:
        first = world.open_signed_in(EMAIL, PASSWORD)
        first.close()
        env = dict(world.env, TARNWICK_TEST_PAGE_PROBE=WORKSPACE_PROBE)

        def ours_once(label):
            started = now_ms()
            app = App(env=env, exe=world.install.exe)
            try:
                painted = workspace_painted(app, 120)
                if painted is None:
                    raise failure(f"{label}: the restored workspace was never painted\n"
                                  f"{json.dumps([line for line in app.out.lines if PROBE_PREFIX in line])}")
            finally:
                stop(app, True)
            return painted - started

        floor_once("restored start warm-up (floor)")
        ours_once("restored start warm-up (ours)")
        floor, ours = [], []
        for run in range(1, runs + 1):
            floor.append(floor_once(f"restored start run {run} (floor)"))
            ours.append(ours_once(f"restored start run {run} (ours)"))
    finally:
        world.doCleanups()
    table.append(("exec to workspace painted, restored session (test build; floor: its sign-in page)", "ms",
                  floor, ours))
