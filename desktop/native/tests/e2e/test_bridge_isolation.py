"""Only the program's own top-level page can reach the bridge: a frame from
another origin cannot, the main frame never leaves the program's pages, and
links the user follows to the outside open in the desktop's browser."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from deep_link_support import RecordingBrowser  # noqa: E402
from webdriver import PageServer, Session  # noqa: E402

# Served from 127.0.0.1 and framed by the program's page: tries every way in
# and reports to the parent what it found.
PROBE_FRAME = """<!doctype html><html><body><script>
(async () => {
  const report = {hasBridge: typeof __TARNWICK__ !== "undefined"};
  try { report.parentBridge = typeof window.parent.__TARNWICK__; }
  catch (error) { report.parentBridge = "blocked"; }
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tarnwick;
  report.hasChannel = !!channel;
  if (channel) {
    for (const secret of [undefined, "", "0".repeat(64)]) {
      try {
        await channel.postMessage({secret, cmd: "get_app_version", args: "{}", bytes: false});
        (report.answers = report.answers || []).push({resolved: true});
      } catch (error) {
        // the program's answer is the rejection's text
        let answer;
        try { answer = JSON.parse(error.message); } catch (_) { answer = {thrown: String(error)}; }
        (report.answers = report.answers || []).push(answer);
      }
    }
  }
  window.parent.postMessage(JSON.stringify(report), "*");
})();
</script></body></html>"""

FRAME_AND_WAIT = """
const [url, done] = arguments;
window.addEventListener("message", (event) => done(JSON.parse(event.data)), {once: true});
const frame = document.createElement("iframe");
frame.src = url;
document.body.appendChild(frame);
"""

class BridgeIsolation(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A desktop "browser" that writes down the URLs it is asked to open.
        cls.browser = RecordingBrowser()
        cls.server = PageServer({"/probe.html": PROBE_FRAME, "/outside.html": "<html><body>outside</body></html>"})
        cls.app = Session()
        cls.app.wait_for_bridge()

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.server.close()

    def opened_urls(self, expect=None, timeout=60.0):
        deadline = time.monotonic() + timeout
        while True:
            lines = self.browser.urls()
            if expect is None or expect in lines or time.monotonic() >= deadline:
                return lines
            time.sleep(0.1)

    def test_a_frame_from_another_origin_cannot_reach_the_bridge(self):
        report = self.app.execute_async(FRAME_AND_WAIT, self.server.url("/probe.html"))
        self.assertFalse(report["hasBridge"], report)
        self.assertEqual(report["parentBridge"], "blocked", report)
        # The engine shows the message channel to frames too; whatever they post
        # without the page's secret is refused like a call from a foreign page.
        if report["hasChannel"]:
            self.assertEqual(len(report["answers"]), 3, report)
        for answer in report.get("answers", []):
            self.assertEqual(answer, {"ok": False, "error": "Command get_app_version not allowed by ACL"}, report)
        # The program's own page still works.
        self.assertEqual(self.app.invoke("get_app_version"), "1.2.20")

    def test_the_main_frame_stays_on_the_programs_pages(self):
        targets = [self.server.url("/outside.html"), "about:blank", "data:text/html,<p>elsewhere</p>"]
        for target in targets:
            with self.subTest(target=target):
                self.app.execute(f"location.href = {target!r}; return null;")
                self.assertIsNotNone(self.app.wait_for_line(f"not loading {target}"))
                self.app.wait_for_bridge()
                # Still one of the program's pages (the page itself moves between its routes).
                self.assertTrue(self.app.current_url().startswith("app://localhost/"), self.app.current_url())
                self.assertEqual(self.app.invoke("get_app_version"), "1.2.20")
        self.assertFalse(set(targets) & set(self.opened_urls()))

    def test_opener_opens_admitted_urls_in_the_desktop_browser(self):
        url = "https://example.invalid/docs?q=1"
        self.assertIsNone(self.app.invoke("plugin:opener|open_url", {"url": url}))
        self.assertIn(url, self.opened_urls(expect=url))

    def test_a_link_the_user_follows_opens_outside(self):
        url = self.server.url("/outside.html") + "?clicked"
        self.app.execute(f"""
            const link = document.createElement("a");
            link.id = "outside-link"; link.href = {url!r}; link.textContent = "outside";
            document.body.appendChild(link);
            return null;""")
        element = self.app._request("POST", f"/session/{self.app.session_id}/element",
                                    {"using": "css selector", "value": "#outside-link"})
        element_id = next(iter(element.values()))
        self.app._request("POST", f"/session/{self.app.session_id}/element/{element_id}/click", {})
        self.assertIn(url, self.opened_urls(expect=url))
        # Still one of the program's pages (the page itself moves between its routes).
        self.assertTrue(self.app.current_url().startswith("app://localhost/"), self.app.current_url())


if __name__ == "__main__":
    unittest.main(verbosity=2)
