"""The local-data reset in the real window: what the page stored is gone after
the restart, and so are the listed files; other files stay."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import AppTestCase, close_window, mapped_windows, wait_until  # noqa: E402
from keyring_daemon import KeyringDaemon  # noqa: E402
from page_probe import PROBE_PREFIX, parse_probe, probe_env, write_export  # noqa: E402

# Reads what this origin holds: the localStorage item and the IndexedDB records.
READ_STATE = """
window.__readState = async function () {
  var state = {local: localStorage.getItem("workspace"), idb: null};
  state.idb = await new Promise(function (resolve) {
    var open = indexedDB.open("workspace-db", 1);
    open.onupgradeneeded = function () { open.result.createObjectStore("tabs"); };
    open.onerror = function () { resolve("open error: " + open.error); };
    open.onsuccess = function () {
      var tx = open.result.transaction("tabs", "readonly");
      var all = tx.objectStore("tabs").getAll();
      all.onsuccess = function () { resolve(all.result); open.result.close(); };
      all.onerror = function () { resolve("read error: " + all.error); };
    };
  });
  return state;
};
"""

# Stores a workspace, reads it back, then asks for the reset.
WRITER = """<!doctype html>
<html><head><meta charset="utf-8"><title>writer</title>
<script>""" + READ_STATE + """
window.__done = (async function () {
  var r = {page: "writer", before: await window.__readState()};
  localStorage.setItem("workspace", "open tabs");
  await new Promise(function (resolve) {
    var open = indexedDB.open("workspace-db", 1);
    open.onupgradeneeded = function () { open.result.createObjectStore("tabs"); };
    open.onsuccess = function () {
      var tx = open.result.transaction("tabs", "readwrite");
      tx.objectStore("tabs").put({query: "db.users.find()"}, "tab-1");
      tx.oncomplete = function () { open.result.close(); resolve(); };
    };
  });
  r.written = await window.__readState();
  window.__results = r;
  // The reply may be lost to the restart; the reset's own lines tell the outcome.
  if (@RESET@) setTimeout(function () {
    __TARNWICK__.invoke("reset_local_data", {}).then(
      function () { console.log("reset answered null"); },
      function (e) { console.log("reset rejected: " + e); });
  }, 0);
})();
</script></head><body>writer</body></html>
"""

# Only reads.
READER = """<!doctype html>
<html><head><meta charset="utf-8"><title>reader</title>
<script>""" + READ_STATE + """
window.__done = (async function () {
  window.__results = {page: "reader", state: await window.__readState()};
})();
</script></head><body>reader</body></html>
"""


def probes(app):
    return [parse_probe(line)[1] for line in app.out.snapshot() if PROBE_PREFIX in line]


class ResetLocalData(AppTestCase):
    def setUp(self):
        super().setUp()
        self.keyring = KeyringDaemon()

    def tearDown(self):
        super().tearDown()
        self.keyring.close()

    def test_the_restarted_page_finds_its_stores_empty_and_the_listed_files_gone(self):
        config = os.path.join(os.environ["XDG_CONFIG_HOME"], "com.tarnwick.app")
        data = os.path.join(os.environ["XDG_DATA_HOME"], "com.tarnwick.app")
        listed = [os.path.join(config, "connections.db"), os.path.join(config, "app_settings.json"),
                  os.path.join(config, "pyc_cache", "x.pyc"), os.path.join(data, "mongosh", "bin", "mongosh")]
        kept = [os.path.join(config, "notes.txt"), os.path.join(data, "keep.txt")]
        for path in listed + kept:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as out:
                out.write("x")

        export = write_export({"index.html": WRITER.replace("@RESET@", "true")})
        app = self.start(env=probe_env(export))
        first = app.out.wait_for(PROBE_PREFIX, timeout=90)
        self.assertIsNotNone(first, app.out.snapshot() + app.err.snapshot())
        written = parse_probe(first)[1]
        self.assertEqual(written["page"], "writer")
        self.assertEqual(written["written"], {"local": "open tabs", "idb": [{"query": "db.users.find()"}]})

        # The running page is the writer; the program started again after the
        # reset reads the asset folder afresh and shows the reader. The reset
        # waits 1.8 s before it restarts, far longer than this write.
        with open(os.path.join(export, "index.html"), "w") as out:
            out.write(READER)

        # The program replaces itself by exec, so the new run's lines come on
        # the same pipes.
        self.assertTrue(wait_until(lambda: len(probes(app)) >= 2, timeout=90), app.out.snapshot() + app.err.snapshot())
        after = probes(app)[1]
        self.assertEqual(after, {"page": "reader", "state": {"local": None, "idb": []}})

        for path in listed:
            self.assertFalse(os.path.exists(path), path)
        for path in kept:
            self.assertTrue(os.path.exists(path), path)

        wait_until(lambda: mapped_windows("Tarnwick"))
        close_window("Tarnwick")
        self.assertEqual(app.wait(30), 0)
        self.assertNotIn("reset rejected", "\n".join(app.out.snapshot() + app.err.snapshot()))

    def test_without_a_reset_the_stores_outlive_the_program(self):
        # The control: what the reset test finds empty is really kept on disk.
        export = write_export({"index.html": WRITER.replace("@RESET@", "false")})
        app = self.start(env=probe_env(export))
        self.assertIsNotNone(app.out.wait_for(PROBE_PREFIX, timeout=90), app.out.snapshot() + app.err.snapshot())
        wait_until(lambda: mapped_windows("Tarnwick"))
        close_window("Tarnwick")
        self.assertEqual(app.wait(30), 0)

        with open(os.path.join(export, "index.html"), "w") as out:
            out.write(READER)
        again = self.start(env=probe_env(export))
        line = again.out.wait_for(PROBE_PREFIX, timeout=90)
        self.assertIsNotNone(line, again.out.snapshot() + again.err.snapshot())
        self.assertEqual(parse_probe(line)[1],
                         {"page": "reader", "state": {"local": "open tabs", "idb": [{"query": "db.users.find()"}]}})
        wait_until(lambda: mapped_windows("Tarnwick"))
        close_window("Tarnwick")
        again.wait(30)


if __name__ == "__main__":
    unittest.main()
