"""Report blocks in the real window: the test build's fixture page of the
report app draws one block of each type, a hostile Markdown text among them,
in both themes; and the time to draw a page of twenty blocks."""
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import screenshot_on_failure, wait_until  # noqa: E402
from page_actions import enter_frame, open_fixture_frame  # noqa: E402
from screen import Screen  # noqa: E402
from signed_in_world import SignedInWorld  # noqa: E402
from webdriver import WebDriverError  # noqa: E402


# Runs in the fixture frame once the blocks have drawn.
BLOCK_FACTS = """
const text = document.querySelector('[data-testid="text-content-text"]');
const image = document.querySelector('[data-testid="report-block-image"] img');
return {
  renderedMs: document.body.dataset.blocksRenderedMs || null,
  theme: document.documentElement.className,
  bodyScripts: document.body.querySelectorAll("script:not([type='application/json'])").length,
  textScripts: text ? text.querySelectorAll("script, img, svg, iframe").length : null,
  textHasHandlers: text ? [...text.querySelectorAll("*")].some((e) => [...e.attributes].some((a) => a.name.startsWith("on"))) : null,
  links: text ? [...text.querySelectorAll("a")].map((a) => [a.getAttribute("href"), a.getAttribute("rel")]) : null,
  code: text ? (text.querySelector("pre > code") || {}).className : null,
  imageAlt: image ? image.alt : null,
  imageSrc: image ? image.getAttribute("src").split(";")[0] : null,
  sparkline: (document.querySelector('[data-testid="kpi-sparkline"]') || {dataset: {}}).dataset.points || null,
  charts: [...document.querySelectorAll('[data-testid^="chart-"] canvas')].length,
  tableRows: document.querySelectorAll('[data-testid="table-table"] tbody tr').length,
};
"""

# Loads the address of the hostile text's picture once more; answers after its error and two frames.
LOAD_AFTER_HOSTILE_PICTURE = """
const done = arguments[0];
const probe = new Image();
probe.onerror = probe.onload = () => requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
probe.src = 'x';
"""


class ReportBlocks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world = SignedInWorld("blocks@example.com", "report blocks pass word")
        cls.app = cls.world.app

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    def tearDown(self):
        screenshot_on_failure(self, self.app)
        self.app.switch_to_parent()

    def open_fixture(self, query):
        open_fixture_frame(self.app, "blocks-fixture", f"app://reports/reports/blocks.html?{query}")

        def drawn():
            try:
                facts = self.app.execute(BLOCK_FACTS)
            except WebDriverError:
                return None  # the frame is still loading
            return facts if facts["renderedMs"] and facts["charts"] >= 1 else None
        facts = wait_until(drawn, timeout=60, interval=0.3)
        self.assertIsNotNone(facts, "the fixture page never drew its blocks")
        return facts

    def shot(self, name):
        folder = os.environ.get("TARNWICK_E2E_SCREENSHOTS", os.path.join(tempfile.gettempdir(), "tarnwick-e2e-screenshots"))
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        self.app.screenshot(path)
        print(f"[MEASURED] screenshot: {path}")

    def test_1_hostile_markdown_shows_as_harmless_text_in_each_theme(self):
        for theme in ("light", "dark"):
            with self.subTest(theme=theme):
                self.open_fixture(f"theme={theme}")
                # A picture of the hostile text's address, asked for after it, has failed: an error
                # handler that slipped through would have raised its alert by then, and an open
                # alert fails the next command.
                self.assertTrue(self.app.execute_async(LOAD_AFTER_HOSTILE_PICTURE))
                facts = self.app.execute(BLOCK_FACTS)
                self.assertIn(theme, facts["theme"])
                self.assertEqual(facts["bodyScripts"], 0, facts)
                self.assertEqual(facts["textScripts"], 0, facts)
                self.assertFalse(facts["textHasHandlers"], facts)
                self.assertEqual(facts["links"], [["https://example.org", "noopener noreferrer"], ["mailto:a@b.c", "noopener noreferrer"]])
                self.assertEqual(facts["code"], "language-js")
                # The refused picture address shows the failure picture instead.
                self.assertEqual(facts["imageAlt"], "Image failed to load")
                self.assertEqual(facts["imageSrc"], "data:image/svg+xml")
                # In the window's own locale: the last of 30 monthly values, as currency.
                self.assertEqual(facts["sparkline"], "24")
                self.assertEqual(facts["charts"], 4)
                self.assertEqual(facts["tableRows"], 10)
                # what a user reads there (screen.Screen: seen, the wheel turned to what lies below)
                screen = Screen(self.app)
                self.assertRegex(screen.read('[data-testid="kpi-value-kpi"]').strip(), r"^\$\D?1\D?822$")
                self.assertEqual(screen.read(".rb-table__pager span").strip(), "Showing 1 to 10 of 23 results")
                self.app.switch_to_parent()
                self.shot(f"report-blocks-{theme}.png")
                enter_frame(self.app, "blocks-fixture")
                screen = Screen(self.app)
                # the hostile text reads as the text it is
                shown = screen.read('[data-testid="text-content-text"]')
                self.assertIn("<script>alert(1)</script>", shown)
                self.assertIn("<img src=x onerror=alert(1)>", shown)
                screen.seen('[data-testid="report-block-image"] img')
                self.app.switch_to_parent()
                self.shot(f"report-blocks-{theme}-text-and-image.png")

    def test_2_a_page_of_twenty_blocks(self):
        facts = self.open_fixture("theme=light&count=20")
        print("[MEASURED] report page of 20 blocks drawn in ms:", json.dumps(int(facts["renderedMs"])))
        self.assertGreaterEqual(facts["charts"], 4)


if __name__ == "__main__":
    unittest.main(verbosity=2)
