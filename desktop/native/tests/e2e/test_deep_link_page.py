"""Deep links as the page sees them, through the command bridge (WebDriver)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from deep_link_support import START, focus_root_window, focused_window_name  # noqa: E402
from harness import App, wait_until  # noqa: E402
from webdriver import Session  # noqa: E402

CALLBACK = "tarnwick://oauth/callback?exchangeCode=c0ffee123456"

# Collects the payload of every "deep-link" event the page receives.
COLLECT = """
const [done] = arguments;
window.__deepLinks = [];
__TARNWICK__.listen("deep-link", (e) => window.__deepLinks.push(e.payload))
    .then(() => done(true), (error) => done(String(error)));
"""


class PageSide(unittest.TestCase):
    def test_a_start_by_link_is_answered_by_get_current(self):
        with Session(args=[CALLBACK], start_timeout=START) as app:
            app.wait_for_bridge(timeout=START)
            self.assertEqual(app.invoke("plugin:deep-link|get_current"), [CALLBACK])

    def test_without_a_link_get_current_is_null(self):
        with Session(start_timeout=START) as app:
            app.wait_for_bridge(timeout=START)
            self.assertIsNone(app.invoke("plugin:deep-link|get_current"))

    def test_a_second_launch_delivers_the_link_to_the_page_and_raises_the_window(self):
        with Session(start_timeout=START) as app:
            app.wait_for_bridge(timeout=START)
            self.assertIs(app.execute_async(COLLECT), True)
            focus_root_window()
            upper = ("TARNWICK://oauth/callback?exchangeCode=Up", "tarnwick://oauth/callback?exchangeCode=Up")
            for link, delivered in ((CALLBACK, CALLBACK), upper, ("https://example.com/?exchangeCode=1", None)):
                second = App([link])
                self.assertEqual(second.wait(START), 0)
                if delivered:
                    self.assertTrue(wait_until(lambda: delivered in app.execute("return window.__deepLinks"),
                                               timeout=START), app.execute("return window.__deepLinks"))
            self.assertTrue(wait_until(lambda: focused_window_name() == "Tarnwick", timeout=START))
            self.assertEqual(app.execute("return window.__deepLinks"), [CALLBACK, upper[1]])
            # The last accepted link is the current one.
            self.assertEqual(app.invoke("plugin:deep-link|get_current"), [upper[1]])


if __name__ == "__main__":
    unittest.main(verbosity=2)
