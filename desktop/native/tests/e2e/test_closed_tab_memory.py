"""Closing result tabs in the real window frees what they held: after a real click on each tab's
close button the stores keep nothing under the tab's id, and the page's heap lets go of the
documents the closed tabs showed, the last one closed (the tab that was shown) too, with nothing
opened after them (each watched through a WeakRef until the collector takes it)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import screenshot_on_failure, wait_until  # noqa: E402
from mongo_driver import seeding  # noqa: E402
from plumbing_world import page  # noqa: E402
from screen import Screen  # noqa: E402
from signed_in_world import open_shared_world  # noqa: E402

EMAIL = "closer@example.com"
PASSWORD = "closed tabs pass"
TABS = 5
# Documents of some size, so what a tab holds shows in the web process's memory too.
SEED = """
const bulk = client.db('shop').collection('bulk');
await bulk.deleteMany({});
await bulk.insertMany(Array.from({ length: 50 }, (_, i) => ({ n: i + 1, text: 'document ' + (i + 1) + ' ' + 'x'.repeat(40000) })));
"""

# Keeps WeakRefs to each named tab's result sets and first documents, so the page can tell later
# whether anything still holds them.
WATCH = """
const documents = t.stores.useQueryResultsStore.getState().documents;
window.__closedTabRefs = [];
arguments[0].forEach((id, n) => {
  const sets = documents[id];
  if (!sets) throw new Error('no results for ' + id);
  window.__closedTabRefs.push(['tab ' + (n + 1) + ' result sets', new WeakRef(sets)]);
  for (const rows of Object.values(sets)) {
    window.__closedTabRefs.push(['tab ' + (n + 1) + ' documents', new WeakRef(rows)]);
    if (rows[0]) window.__closedTabRefs.push(['tab ' + (n + 1) + ' first document', new WeakRef(rows[0])]);
  }
});
return window.__closedTabRefs.length;
"""

# Which stores still hold something under the closed tabs' ids.
KEPT = """
const ids = new Set(arguments[0]);
const kept = [];
for (const [name, store] of Object.entries(t.stores)) {
  const state = store.getState ? store.getState() : null;
  if (!state) continue;
  for (const [field, value] of Object.entries(state)) {
    if (value && typeof value === 'object' && !Array.isArray(value) && Object.keys(value).some((key) => ids.has(key)))
      kept.push(name + '.' + field);
  }
}
return kept;
"""

# Makes garbage so the collector runs, then counts the watched objects still alive.
STILL_HELD = """
// garbage that outlives one poll, so collections reach the older objects too
window.__closedTabBallast = Array.from({ length: 40 }, (_, i) => new Array(250000).fill(i));
return window.__closedTabRefs.filter(([, ref]) => ref.deref() !== undefined).map(([what]) => what);
"""

# Where the still-held objects are reached from: the stores, the page's globals, and what the
# elements on the page keep (React's fibers hang off them). Answers a path per object found.
WHERE_HELD = """
const alive = window.__closedTabRefs.map(([what, ref]) => [what, ref.deref()]).filter(([, value]) => value !== undefined);
const found = [];
const seen = new Set();
const queue = [];
const add = (value, path) => {
  if (value === null || (typeof value !== 'object' && typeof value !== 'function') || seen.has(value)) return;
  seen.add(value);
  queue.push([value, path]);
};
for (const [name, store] of Object.entries(t.stores)) if (store.getState) add(store.getState(), name);
for (const key of Object.keys(window)) { try { add(window[key], 'window.' + key); } catch (error) {} }
for (const element of document.querySelectorAll('*'))
  for (const key of Object.keys(element)) add(element[key], element.tagName.toLowerCase() + '.' + key.replace(/\\$.*/, ''));
// breadth first, so each object is reached by its shortest path
for (let at = 0; at < queue.length && at < 400000; at++) {
  const [value, path] = queue[at];
  for (const [what, target] of alive) if (value === target) found.push(what + ' at ' + path);
  if (value instanceof Node) continue;
  let keys = [];
  try { keys = value instanceof Map ? [...value.keys()] : Object.keys(value); } catch (error) { continue; }
  for (const key of keys.slice(0, 1000)) {
    try { add(value instanceof Map ? value.get(key) : value[key], path + '.' + String(key)); } catch (error) {}
  }
}
return found.slice(0, 20).map((entry) => entry.slice(0, 600));
"""


def web_process_kib(app):
    """The private memory of the window's web processes (KiB): the page's heap lives there."""
    root = app.executable_pid()
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
            children.setdefault(parent, []).append(int(entry))
        except (OSError, IndexError, ValueError):
            continue
    total, queue = 0, list(children.get(root, []))
    while queue:
        pid = queue.pop()
        queue.extend(children.get(pid, []))
        try:
            with open(f"/proc/{pid}/comm") as comm:
                if not comm.read().startswith("WebKitWebProces"):  # the name as the kernel cuts it
                    continue
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith(("Private_Clean:", "Private_Dirty:")):
                        total += int(line.split()[1])
        except OSError:
            continue
    return total


class ClosedTabMemory(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world = open_shared_world(EMAIL, PASSWORD, seed=seeding(SEED))
        cls.app = cls.world.app
        cls.screen = Screen(cls.app)

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    def tearDown(self):
        screenshot_on_failure(self, self.app)

    def test_closed_tabs_free_their_documents(self):
        before = web_process_kib(self.app)
        ids = []
        for n in range(1, TABS + 1):
            ids.append(page(self.app, """t.stores.useTabsStore.getState().addTab({type: 'collection', title: arguments[1],
                connectionId: arguments[0], database: 'shop', collection: 'bulk'});
                return t.stores.useTabsStore.getState().activeTabId;""", self.world.connection_id, f"bulk {n}"))
            self.screen.wait_text('[data-testid="collection-view"] [data-testid="pagination-info"]',
                                  lambda text: text == "Documents 1 to 50", f"tab {n} showed no documents", timeout=60.0)
        self.screen.picture("closed-tab-memory-open")
        self.assertEqual(page(self.app, WATCH, ids), TABS * 3)
        opened = web_process_kib(self.app)

        for tab_id in ids:
            self.screen.click("button.tw-worktab__close", scope=f'[data-tab-id="{tab_id}"]', timeout=60.0)
            gone = wait_until(lambda: not self.app.execute("return document.querySelector(arguments[0]) !== null;",
                                                           f'[data-tab-id="{tab_id}"]'), 60.0, 0.2)
            self.assertTrue(gone, f"tab {tab_id} did not close")
        self.screen.frames_drawn()
        self.screen.picture("closed-tab-memory-closed")

        self.assertEqual(page(self.app, KEPT, ids), [], "stores still keep something under a closed tab's id")
        held = [None]

        def freed():
            held[0] = self.app.execute(STILL_HELD)
            return held[0] == []

        if not wait_until(freed, 120.0, 0.5):
            self.fail(f"the page still holds the closed tabs' {held[0]}, reached as {page(self.app, WHERE_HELD)}")
        # (the garbage made to run the collector swells the process again, so no figure after)
        print(f"[FIGURE] web process private memory: {before / 1024:.0f} MiB before, {opened / 1024:.0f} MiB with "
              f"{TABS} tabs of 50 documents of 40 kB; every watched result object was collected after closing", flush=True)
        self.app.execute("window.__closedTabBallast = null;")


if __name__ == "__main__":
    unittest.main()
