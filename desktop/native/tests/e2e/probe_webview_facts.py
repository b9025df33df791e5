"""Throwaway probe of the web view's behaviour under our scheme and policy.

Not a test (not named test_*): run it by hand in a session world, e.g.
  TARNWICK_EXE=/tmp/build/tarnwick tests/e2e/run_in_session.sh python3 tests/e2e/probe_webview_facts.py
It prints what the page saw: secure context and origin, whether the policy
header is enforced, fetch and WebSocket to 127.0.0.1 (answered, refused, dead)
with WebKit's error texts, and where localStorage and IndexedDB land on disk.
"""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import App, close_window, mapped_windows, wait_until  # noqa: E402
from local_servers import DeadServer, LocalHttpServer, refused_port  # noqa: E402
from page_probe import probe_env, wait_probe, write_export  # noqa: E402

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>probe</title>
<script>
window.__results = {secure: window.isSecureContext, origin: location.origin, selfOrigin: self.origin,
                    inlineListedRan: true, violations: []};
document.addEventListener("securitypolicyviolation", function (e) {
  window.__results.violations.push({directive: e.violatedDirective, blocked: e.blockedURI, sample: e.sample});
});
var s = document.createElement("script");
s.textContent = "window.__results.injectedRan = true;";
document.head.appendChild(s);
window.__done = (async function () {
  var r = window.__results;
  async function tryFetch(url) {
    try { var res = await fetch(url); return {status: res.status, body: await res.text()}; }
    catch (e) { return {error: String(e), name: e.name, message: e.message}; }
  }
  function trySocket(url) {
    return new Promise(function (resolve) {
      var out = {events: []};
      var ws;
      try { ws = new WebSocket(url); } catch (e) { resolve({thrown: String(e)}); return; }
      ws.onopen = function () { out.events.push("open"); ws.send("hi"); };
      ws.onmessage = function (m) { out.events.push("message:" + m.data); };
      ws.onerror = function (e) { out.events.push("error:" + (e.message || e.type)); };
      ws.onclose = function (e) { out.events.push("close:" + e.code + ":" + e.reason + ":" + e.wasClean); resolve(out); };
      setTimeout(function () { out.events.push("timeout"); resolve(out); }, 10000);
    });
  }
  r.fetchOk = await tryFetch("http://127.0.0.1:@OK@/health");
  r.fetchLocalhost = await tryFetch("http://localhost:@OK@/health");
  r.fetchRefused = await tryFetch("http://127.0.0.1:@REFUSED@/health");
  r.fetchDead = await tryFetch("http://127.0.0.1:@DEAD@/health");
  r.socketOk = await trySocket("ws://127.0.0.1:@OK@/ws");
  r.socketRefused = await trySocket("ws://127.0.0.1:@REFUSED@/ws");
  r.socketDead = await trySocket("ws://127.0.0.1:@DEAD@/ws");
  r.fetchBlockedByPolicy = await tryFetch("http://127.0.0.2.invalid:9/never"); console.log("probe console line");
  localStorage.setItem("probe-key", "probe-value");
  r.localStorage = localStorage.getItem("probe-key");
  r.indexedDB = await new Promise(function (resolve) {
    var open = indexedDB.open("probe-db", 1);
    open.onupgradeneeded = function () { open.result.createObjectStore("things"); };
    open.onerror = function () { resolve("open error: " + open.error); };
    open.onsuccess = function () {
      var tx = open.result.transaction("things", "readwrite");
      tx.objectStore("things").put("value", "key");
      tx.oncomplete = function () { resolve("written"); };
      tx.onerror = function () { resolve("write error: " + tx.error); };
    };
  });
})();
</script></head><body>probe</body></html>
"""


def main():
    server = LocalHttpServer()
    dead = DeadServer()
    refused = refused_port()
    page = PAGE.replace("@OK@", str(server.port)).replace("@REFUSED@", str(refused)).replace("@DEAD@", str(dead.port))
    export = write_export({"index.html": page})
    app = App(env=probe_env(export))
    uri, results = wait_probe(app, timeout=90)
    print("PROBE", uri, json.dumps(results, indent=2))
    print("SERVER SAW", json.dumps(server.seen, indent=2))
    time.sleep(3)
    wait_until(lambda: mapped_windows("Tarnwick"))
    close_window("Tarnwick")
    app.wait(30)
    print("CONSOLE/OUTPUT LINES:")
    for line in app.out.snapshot() + app.err.snapshot():
        if "page-probe" not in line and "dbus" not in line:
            print("  ", line)
    data_home = os.environ.get("XDG_DATA_HOME", "")
    cache_home = os.environ.get("XDG_CACHE_HOME", "")
    for base in (data_home, cache_home):
        for dirpath, _, filenames in os.walk(os.path.join(base, "com.tarnwick.app")):
            for name in filenames:
                print("FILE", os.path.join(dirpath, name))
    server.close()
    dead.close()


if __name__ == "__main__":
    main()
