"""Which documents get the bridge: only the program's own HTML pages, in the
main frame; a page loaded again by reload or Back gets a working one; a frame
of the program's own origin loads but cannot use the page's bridge."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from page_probe import write_export  # noqa: E402
from webdriver import Session  # noqa: E402

PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>{title}</title></head>
<body><p>{title}</p></body></html>"""

# An image with a script of its own: as a main document it runs, and must find
# no bridge and no usable channel.
SVG = """<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><script>
document.documentElement.setAttribute("data-bridge", typeof __TARNWICK__);
const channel = window.webkit &amp;&amp; window.webkit.messageHandlers.tarnwick;
if (channel) {
  channel.postMessage({secret: "", cmd: "get_app_version", args: "{}", bytes: false}).then(
    (value) => document.documentElement.setAttribute("data-answer", "resolved " + value),
    (error) => document.documentElement.setAttribute("data-answer", error.message));
}
</script></svg>"""

ADD_FRAME = """
const done = arguments[0];
const frame = document.createElement("iframe");
frame.src = "/frame.html";
frame.onload = () => done(frame.contentWindow.location.href);
document.body.appendChild(frame);
"""

# Every way a same-origin frame's script could reach the page's bridge, run in the frame.
FROM_THE_FRAME = """
const done = arguments[0];
const report = {
  own: typeof __TARNWICK__,
  parent: typeof window.parent.__TARNWICK__,
  top: typeof window.top.__TARNWICK__,
  viaFrameElement: typeof window.frameElement.ownerDocument.defaultView.__TARNWICK__,
  deliver: typeof window.parent.__TARNWICK_DELIVER__,
  sameOriginAsParent: window.parent.location.origin === location.origin,
};
try {
  window.parent.__TARNWICK__.invoke("get_app_version").then(
    (value) => { report.invoked = value; done(report); }, (error) => { report.invoked = error; done(report); });
} catch (error) {
  report.invoked = error.name;
  window.webkit.messageHandlers.tarnwick.postMessage(
    {secret: "0".repeat(64), cmd: "get_app_version", args: "{}", bytes: false}
  ).then((value) => { report.channel = "resolved " + value; done(report); },
         (error) => { report.channel = JSON.parse(error.message); done(report); });
}
"""


class BridgePages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        export = write_export({
            "index.html": PAGE.format(title="start"),
            "frame.html": PAGE.format(title="frame"),
            "second/index.html": PAGE.format(title="second"),
            "picture.svg": SVG,
        })
        cls.app = Session(env={"TARNWICK_TEST_ASSET_DIR": export})
        cls.app.wait_for_bridge()

    @classmethod
    def tearDownClass(cls):
        cls.app.close()

    def tearDown(self):
        self.app.switch_to_parent()
        if self.app.current_url() != "app://localhost/index.html":
            self.app.navigate("app://localhost/index.html")
        self.app.wait_for_bridge()

    def calls_succeed(self, times=5):
        return [self.app.invoke_result("get_app_version") for _ in range(times)]

    def test_an_image_shown_as_the_main_document_gets_no_bridge(self):
        self.app.navigate("app://localhost/picture.svg")
        attribute = "return document.documentElement.getAttribute(arguments[0])"
        self.assertEqual(self.app.execute("return document.contentType"), "image/svg+xml")
        self.assertEqual(self.app.execute(attribute, "data-bridge"), "undefined")
        answer = None
        for _ in range(100):
            answer = self.app.execute(attribute, "data-answer")
            if answer:
                break
            self.app.execute_async("setTimeout(arguments[0], 50)")
        self.assertEqual(answer, '{"ok":false,"error":"Command get_app_version not allowed by ACL"}')

    def test_a_page_loaded_again_by_back_or_reload_has_a_working_bridge(self):
        self.app.replace_page("location.href = '/second/index.html'; return null;")
        self.assertEqual(self.app.execute("return document.title"), "second")
        self.assertEqual(self.calls_succeed(), [{"ok": True, "value": "1.2.20"}] * 5)
        self.app.replace_page("history.back(); return null;")
        self.assertEqual(self.app.current_url(), "app://localhost/index.html")
        self.assertEqual(self.calls_succeed(), [{"ok": True, "value": "1.2.20"}] * 5)
        # Listeners of the page that came back receive events.
        seen = self.app.execute_async("""
            const done = arguments[0];
            let count = 0;
            __TARNWICK__.listen("pages-test", () => { if (++count === 3) done(count); })
              .then(() => __TARNWICK__.invoke("__test_emit_events", {event: "pages-test", count: 3}));""")
        self.assertEqual(seen, 3)
        self.app.replace_page("history.forward(); return null;")
        self.assertEqual(self.app.execute("return document.title"), "second")
        self.app.replace_page("location.reload(); return null;")
        self.assertEqual(self.calls_succeed(), [{"ok": True, "value": "1.2.20"}] * 5)

    def test_a_frame_of_the_same_origin_loads_but_cannot_use_the_bridge(self):
        self.assertEqual(self.app.execute_async(ADD_FRAME), "app://localhost/frame.html")
        self.app.switch_to_frame(0)
        self.assertEqual(self.app.execute("return document.title"), "frame")
        report = self.app.execute_async(FROM_THE_FRAME)
        self.assertEqual(report, {
            "own": "undefined", "parent": "undefined", "top": "undefined", "viaFrameElement": "undefined",
            "deliver": "undefined", "sameOriginAsParent": True, "invoked": "TypeError",
            "channel": {"ok": False, "error": "Command get_app_version not allowed by ACL"},
        })
        # The page that holds the frame keeps its bridge.
        self.app.switch_to_parent()
        self.assertEqual(self.app.invoke("get_app_version"), "1.2.20")


if __name__ == "__main__":
    unittest.main(verbosity=2)
