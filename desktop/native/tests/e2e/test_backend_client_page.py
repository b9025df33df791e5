"""The page's data plumbing in the real window, against the local backend
stand-in that the supervisor starts through binaries/py_backend: requests
with their headers, the banner and the port across a killed backend, a task
followed to its end, and a stored record across a reload."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from plumbing_world import control, open_window, page, wait_for_hooks  # noqa: E402
from webdriver import WebDriverError  # noqa: E402

USER = "e2e-user"
DOWN = "Local data is temporarily unavailable"
COMING_BACK = "Getting your local data ready"

SIGN_IN = f"localStorage.setItem('user', JSON.stringify({{id: '{USER}'}}));"

CONNECTED_PORT = """
const store = t.stores.useBackendStatusStore.getState();
return store.status === "connected" ? t.mongoServiceClient.cachedPort() : null;
"""

# Records the banner's text at every change of the page, as a user sees it: empty unless the
# banner has a box inside the viewport and the point at its centre is the banner's own.
RECORD_BANNER = """
window.__banner = [];
const seen = (element) => {
  const box = element.getBoundingClientRect();
  if (box.width < 1 || box.height < 1 || box.bottom <= 0 || box.right <= 0 || box.top >= innerHeight || box.left >= innerWidth) return false;
  const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
  return !!hit && element.contains(hit);
};
const read = () => {
  const banner = document.querySelector('[data-testid="backend-connection-banner"]');
  const text = banner && seen(banner) ? banner.textContent : "";
  if (window.__banner[window.__banner.length - 1] !== text) window.__banner.push(text);
};
new MutationObserver(read).observe(document.body, {subtree: true, childList: true, characterData: true});
read();
window.__statuses = [];
t.stores.useBackendStatusStore.subscribe((state, before) => {
  if (state.status !== before.status) window.__statuses.push(state.status);
});
"""


class BackendClientInTheWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        open_window(cls)

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.install.close()

    def connected_port(self, timeout=60.0):
        port = wait_until(lambda: page(self.app, CONNECTED_PORT), timeout)
        self.assertTrue(port, "the page never saw the backend ready")
        return port

    def reloaded(self):
        try:
            return self.app.execute("return document.readyState === 'complete' && !window.__beforeReload;")
        except WebDriverError:
            return False  # between the two documents

    def test_1_a_request_carries_uid_and_origin_and_its_server_timing_is_readable(self):
        port = self.connected_port()
        control(port, "DELETE", "/__test/requests")
        result = page(self.app, SIGN_IN + """
            const headers = [];
            t.mongoService.setTransportProfiler({
              enabled: () => true, forTab: () => undefined, attach: () => {},
              start: (traceId, stage) => ({traceId, stage}), end: () => {},
              serverTiming: (traceId, header) => headers.push([traceId, header]),
            });
            try {
              const reply = await t.mongoServiceClient.makeRequest("/connections/", {}, "x", undefined, "tw-e2e-1");
              return {reply, headers};
            } finally {
              t.mongoService.setTransportProfiler(null);
            }
        """)
        self.assertEqual(result.get("reply"), [], result)
        [[trace, timing]] = result["headers"]
        self.assertEqual(trace, "tw-e2e-1")
        self.assertRegex(timing, r"backend_total;dur=[0-9.]+")
        log = control(port, "GET", "/__test/requests")
        preflights = [r for r in log if r["method"] == "OPTIONS"]
        [sent] = [r for r in log if r["method"] == "GET" and r["url"] == "/api/v1/connections/"]
        self.assertEqual(sent["headers"]["origin"], "app://localhost")
        self.assertEqual(sent["headers"]["uid"], USER)
        self.assertEqual(sent["headers"]["x-client-type"], "desktop")
        self.assertEqual(sent["headers"]["x-tarnwick-profile"], "tw-e2e-1")
        secret = self.app.invoke("get_backend_secret")
        self.assertRegex(secret, r"^[0-9a-f]{64}$")
        self.assertEqual(sent["headers"]["x-backend-secret"], secret)
        self.assertTrue(preflights, "a cross-origin request with our headers is preflighted")

    def test_2_a_killed_backend_shows_the_banner_and_the_client_follows_the_new_port(self):
        old_port = self.connected_port()
        old_secret = self.app.invoke("get_backend_secret")
        page(self.app, SIGN_IN + RECORD_BANNER)
        try:
            control(old_port, "POST", "/__test/exit", {})
        except OSError:
            pass  # it ends without an answer
        new_port = wait_until(lambda: (p := page(self.app, CONNECTED_PORT)) and p != old_port and p, 60.0)
        self.assertTrue(new_port, "the backend never came back on a new port")
        # A page that missed the supervisor's events still holds the dead port: its
        # next request fails with WebKit's text and drops the port; the one after
        # asks get_port again and reaches the new backend.
        after = page(self.app, """
            const client = t.mongoServiceClient;
            client.setPort(arguments[0]);
            let gap;
            try {
              await client.makeRequest("/connections/");
              gap = {message: "no failure"};
            } catch (error) {
              gap = {message: error.message, unreachable: t.mongoService.isBackendUnreachableError(error),
                     cachedPort: client.cachedPort()};
            }
            const reply = await client.makeRequest("/connections/");
            return {gap, reply, port: client.cachedPort(), banner: window.__banner, statuses: window.__statuses};
        """, old_port)
        self.assertEqual(after["gap"], {"message": "Load failed", "unreachable": True, "cachedPort": None})
        self.assertEqual(after["reply"], [])
        self.assertEqual(after["port"], new_port)
        # The socket goes down, tries again and comes back; on a loaded machine a try may come
        # before the new backend listens, which adds a round of down and trying before connected.
        statuses = wait_until(lambda: (s := page(self.app, "return window.__statuses;")) and "connected" in s and s, 60.0)
        self.assertTrue(statuses, f"the socket never came back: {page(self.app, 'return window.__statuses;')}")
        first_connected = statuses.index("connected")
        self.assertEqual(statuses[:2], ["disconnected", "reconnecting"], statuses)
        self.assertLessEqual(set(statuses[:first_connected]), {"disconnected", "reconnecting"}, statuses)
        # terminated and restarting arrive back to back, so the window shows the coming-back
        # banner. The down one may show too: a loaded machine may paint between the two events,
        # and the stale request above fails while the page may still be waiting for ready.
        # Whatever the order, the banner ends cleared once the new backend answered.
        shown = [text[:len(COMING_BACK)] if text.startswith(COMING_BACK) else text[:len(DOWN)] for text in after["banner"]]
        self.assertIn(COMING_BACK, shown, shown)
        self.assertLessEqual(set(shown), {"", DOWN, COMING_BACK}, shown)
        self.assertEqual((shown[0], shown[-1]), ("", ""), shown)
        log = control(new_port, "GET", "/__test/requests")
        self.assertTrue(any(r["url"] == "/api/v1/connections/" for r in log))
        # the new backend has a secret of its own, and the page sent that one
        new_secret = self.app.invoke("get_backend_secret")
        self.assertNotEqual(new_secret, old_secret)
        self.assertIn(new_secret, [r["headers"].get("x-backend-secret") for r in log if r["url"] == "/api/v1/connections/"])

    def test_2b_a_stopped_backend_shows_the_disconnected_banner_until_it_is_back(self):
        self.connected_port()
        page(self.app, RECORD_BANNER)
        self.assertEqual(self.app.invoke("terminate_backend"), "Backend terminated successfully")
        shown = wait_until(lambda: page(self.app, "return window.__banner[window.__banner.length - 1];"), 60.0)
        self.assertEqual(shown, DOWN + "We\u2019re trying to reconnect. If this continues, restart Tarnwick.")
        self.assertEqual(self.app.invoke("restart_backend"), "Backend restarted successfully")
        self.connected_port()
        gone = wait_until(lambda: page(self.app, "return window.__banner[window.__banner.length - 1] === '';"), 60.0)
        self.assertTrue(gone, page(self.app, "return window.__banner;"))

    def test_3_a_task_is_followed_to_completion(self):
        port = self.connected_port()
        task_id = control(port, "POST", "/__test/tasks", {"type": "export", "steps": 3, "step_ms": 200, "total": 30},
                          uid=USER)["task_id"]
        page(self.app, SIGN_IN + """
            t.stores.useTaskProgressStore.getState().addTask({id: arguments[0], type: "export", title: "Export people"});
            t.taskTracker.trackProgress(arguments[0], "export");
        """, task_id)
        read = "const task = t.stores.useTaskProgressStore.getState().tasks[arguments[0]]; return task || null;"
        done = wait_until(lambda: (task := page(self.app, read, task_id)) and task["status"] == "completed" and task,
                          60.0)
        self.assertTrue(done, page(self.app, read, task_id))
        self.assertEqual((done["processed"], done["total"], done["percentage"]), (30, 30, 100))
        self.assertFalse(page(self.app, "return t.taskTracker.isPolling(arguments[0]);", task_id))

    def test_4_a_stored_record_survives_a_reload(self):
        written = page(self.app, """
            await t.persistence.startPersistence();
            await t.persistence.whenHydrated(t.stores.useUIStore);
            t.stores.useUIStore.getState().setSidebarVisible(false);
            t.stores.useUIStore.getState().setResultViewerOrientation("horizontal");
            await t.persistence.flushPersistence();
            return true;
        """)
        self.assertIs(written, True, written)
        self.app.execute("window.__beforeReload = true; location.reload();")
        self.assertTrue(wait_until(self.reloaded, 60.0), "the page did not come back after the reload")
        wait_for_hooks(self.app)
        state = page(self.app, """
            await t.persistence.startPersistence();
            await t.persistence.whenHydrated(t.stores.useUIStore);
            const {sidebarVisible, resultViewerOrientation} = t.stores.useUIStore.getState();
            return {sidebarVisible, resultViewerOrientation};
        """)
        self.assertEqual(state, {"sidebarVisible": False, "resultViewerOrientation": "horizontal"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
