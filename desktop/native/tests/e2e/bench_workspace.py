"""Workspace figures in the real window (not a test; run it in a session world,
run_in_session.sh, against a test build): with 3,000 collections in one
database of the MongoDB stand-in, the time from expanding it to its rows on
screen, from a filter keystroke to the filtered paint, the rows in the DOM and
the longest frame while scrolling; and the start-up gate's ready state to the
workspace's first paint."""
import os
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from cloud_world import cloud_env  # noqa: E402
from plumbing_world import page  # noqa: E402
from signed_in_world import SignedInWorld  # noqa: E402
from webdriver import Session  # noqa: E402
from workspace_world import NO_NETWORK  # noqa: E402

COLLECTIONS = int(os.environ.get("BENCH_COLLECTIONS", "3000"))
DATABASE = "big"

MARKS = """
const at = (name) => { const m = performance.getEntriesByName(name)[0]; return m ? m.startTime : null; };
return {gate: at('tarnwick:gate-ready'), workspace: at('tarnwick:workspace-first-paint')};
"""

# Expands the database and its Collections node; resolves with the ms until rows are painted.
EXPAND_TIMED = """
const done = arguments[arguments.length - 1];
const started = performance.now();
const rows = () => document.querySelectorAll('[data-testid^="collection-c_"]').length;
const chevron = document.querySelector('[data-testid="database-big"] button[aria-label="Expand"]');
chevron.click();
let opened = false;
(function look() {
  const node = document.querySelector('[data-testid="collections-big"]');
  if (!opened && node && /\\(\\d+\\)/.test(node.textContent)) { node.click(); opened = true; }
  if (rows() > 0) { requestAnimationFrame(() => done(performance.now() - started)); return; }
  if (performance.now() - started > 60000) { done(null); return; }
  requestAnimationFrame(look);
})();
"""

FILTER_TIMED = """
const done = arguments[arguments.length - 1];
const input = document.querySelector('input[aria-label="Search collections... big"]');
const started = performance.now();
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, 'c_2999');
input.dispatchEvent(new Event('input', {bubbles: true}));
(function look() {
  const rows = document.querySelectorAll('[data-testid^="collection-c_"]');
  if (rows.length === 1) { requestAnimationFrame(() => done(performance.now() - started)); return; }
  if (performance.now() - started > 10000) { done(null); return; }
  requestAnimationFrame(look);
})();
"""

CLEAR_FILTER = """
const input = document.querySelector('input[aria-label="Search collections... big"]');
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '');
input.dispatchEvent(new Event('input', {bubbles: true}));
return true;
"""

ROWS = "return document.querySelectorAll('[data-testid^=\"collection-c_\"]').length;"

SCROLL_TIMED = """
const done = arguments[arguments.length - 1];
const list = document.querySelector('[data-testid="collection-list"]');
let last = null;
let longest = 0;
let frames = 0;
// the first frame only starts the clock: it includes the script's own start
(function step() {
  const now = performance.now();
  if (last !== null) longest = Math.max(longest, now - last);
  last = now;
  list.scrollTop += 400;
  frames += 1;
  if (frames < 200 && list.scrollTop + list.clientHeight < list.scrollHeight) requestAnimationFrame(step);
  else done({longest, frames, rows: document.querySelectorAll('[data-testid^="collection-c_"]').length});
})();
"""


def main():
    world = SignedInWorld("bench@example.com", "bench pass word")
    try:
        app, cid, install, cloud = world.app, world.connection_id, world.install, world.cloud
        page(app, "await t.stores.useConnectionStore.getState().selectConnection(arguments[0]); return true;", cid)
        port = app.execute("return window.__tarnwickTest.mongoServiceClient.cachedPort();")
        uid = app.execute("return JSON.parse(localStorage.getItem('user')).id;")
        org = app.execute("return (JSON.parse(sessionStorage.getItem('org') || 'null') || {}).orgId || null;")
        secret = app.invoke("get_backend_secret")
        started = time.monotonic()
        for n in range(COLLECTIONS):
            make_collection(port, secret, cid, f"c_{n:04d}", uid, org)
        print(f"made {COLLECTIONS} collections in {time.monotonic() - started:.1f} s")
        page(app, "await t.stores.useConnectionStore.getState().fetchDatabases(arguments[0]); return true;", cid)
        wait_until(lambda: app.execute(f"return !!document.querySelector('[data-testid=\"database-{DATABASE}\"]');"), 30.0, 0.2)
        expand = app.execute_async(EXPAND_TIMED)
        rows = wait_until(lambda: app.execute(ROWS), 10.0, 0.1)
        keystroke = app.execute_async(FILTER_TIMED)
        app.execute(CLEAR_FILTER)
        # the cleared filter is applied (after its debounce) once more than the one match shows again
        wait_until(lambda: app.execute(ROWS) > 1, 30.0, 0.1)
        app.execute_async("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));")
        scroll = app.execute_async(SCROLL_TIMED)
        # A restart: the session comes back from the keyring, so nothing but the start stands between
        # the gate's ready state and the workspace (after the sign-in above the form did).
        app.close()
        again = Session(exe=install.exe, env=dict(NO_NETWORK, **install.env, **cloud_env(cloud)))
        world.cleanups.append(again.close)
        again.wait_for_bridge()
        restart = {}
        wait_until(lambda: restart.update(again.execute(MARKS)) or restart.get("workspace"), 60.0, 0.2)
        gate = restart["workspace"] - restart["gate"] if restart.get("gate") is not None and restart.get("workspace") else None
        print(f"expand {COLLECTIONS} collections to painted rows: {expand:.0f} ms")
        print(f"filter keystroke to filtered paint: {keystroke:.0f} ms (of which 300 ms is the search debounce)")
        print(f"collection rows in the DOM: {rows} (after scrolling: {scroll['rows']})")
        print(f"longest frame while scrolling ({scroll['frames']} frames): {scroll['longest']:.0f} ms")
        print(f"gate ready to first workspace paint, signed-in restart: {gate:.0f} ms" if gate is not None
              else "gate ready to workspace: n/a")
    finally:
        world.close()


def make_collection(port, secret, cid, name, uid, org):
    """One empty collection, made through the local backend as the signed-in user and organisation."""
    headers = {"uid": uid, "Content-Type": "application/json", "X-Backend-Secret": secret,
               **({"x-organization-id": org} if org else {})}
    request = urllib.request.Request(f"http://127.0.0.1:{port}/api/v1/collections/{cid}/{DATABASE}/{name}",
                                     data=b"", method="POST", headers=headers)
    with urllib.request.urlopen(request, timeout=10) as answer:
        answer.read()


if __name__ == "__main__":
    main()
