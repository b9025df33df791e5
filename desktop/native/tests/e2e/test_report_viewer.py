"""The report viewer page and the share dialog in the real window: a report whose
block reads its second data source shows that source's rows on "/reports/viewer",
and an e-mail share made in the dialog is what the cloud stand-in keeps."""
import json
import os
import sys
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(__file__))
from harness import screenshot_on_failure, wait_until  # noqa: E402
from plumbing_world import page  # noqa: E402
from screen import ON_SCREEN, Screen  # noqa: E402
from signed_in_world import SignedInWorld  # noqa: E402
from webdriver import ELEMENT, WebDriverError  # noqa: E402

EMAIL = "viewer@example.com"
PASSWORD = "report viewer pass word"
FRAME = "//iframe[starts-with(@src, 'app://reports/')]"
ORDERS_CSV = "order_id,city\n1,Lisbon\n2,Porto\n"
ITEMS_CSV = "sku,label\nA-1,Sprocket\nB-2,Flange\n"

# What a user reads in a block's cell (null until it is seen; screenText: what is drawn of it).
CELL_TEXT = ON_SCREEN + """
const cell = document.querySelector(`[data-testid="viewer-cell-${arguments[0]}"]`);
return cell && __drawn(cell) ? screenText(cell) : null;
"""
SHARE_MODAL = '[data-testid="share-modal"]'

# Answers the page's clock (ms since the page started loading) once every block shows its rows.
ALL_DRAWN = """
const args = [...arguments];
const done = args.pop();
const [count, ...words] = args;
const drawn = () => {
  const cells = [...document.querySelectorAll('[data-testid^="viewer-cell-"]')];
  return cells.length === count && cells.every((cell) => words.some((word) => cell.textContent.includes(word)));
};
if (drawn()) { done(performance.now()); return; }
const observer = new MutationObserver(() => { if (drawn()) { observer.disconnect(); done(performance.now()); } });
observer.observe(document.body, {childList: true, subtree: true, characterData: true});
setTimeout(() => { observer.disconnect(); done("not drawn: " + document.querySelectorAll('[data-testid^="viewer-cell-"]').length); }, 25000);
"""

PAGE_FACTS = """
const meta = document.getElementById("report-page");
return {href: location.href, page: meta ? JSON.parse(meta.textContent).page : null, title: document.title,
        signedIn: !!sessionStorage.getItem("tarnwick_auth_token")};
"""


class CloudApi:
    """The cloud stand-in's API as the account's own client, for seeding what the window reads."""

    HEADERS = {"X-Client-Type": "desktop", "X-Client-Platform": "linux", "Content-Type": "application/json"}

    def __init__(self, cloud, email, password):
        self.base = cloud.url + "/api/v1"
        self.token = self.call("POST", "/auth/login", {"email": email, "password": password})["token"]
        me = self.call("GET", "/users/me")
        self.org = me["organizations"]["owned"][0]["orgId"]

    def call(self, method, path, body=None, url=None, raw=None, content_type=None):
        headers = dict(self.HEADERS)
        if getattr(self, "token", None) and url is None:
            headers["Authorization"] = f"Bearer {self.token}"
            if getattr(self, "org", None):
                headers["X-Organization-Id"] = self.org
        if content_type:
            headers = {"Content-Type": content_type}
        data = raw if raw is not None else (None if body is None else json.dumps(body).encode())
        request = urllib.request.Request(url or self.base + path, data=data, method=method, headers=headers)
        with urllib.request.urlopen(request, timeout=10) as answer:
            text = answer.read()
        return (json.loads(text) if text else {}).get("data") if url is None else None

    def ready_csv_source(self, name, csv):
        init = self.call("POST", "/data-sources/upload/init", {"name": name, "original_format": "csv", "original_filename": f"{name}.csv"})
        source = init["id"]
        signed = self.call("POST", f"/data-sources/{source}/upload/presigned-url",
                           {"filename": f"{name}.csv", "contentType": "text/csv", "size": len(csv)})
        self.call("PUT", "", url=signed["presignedUrl"], raw=csv.encode(), content_type="text/csv")
        self.call("POST", f"/data-sources/{source}/upload/complete", {"staging_key": signed["key"]})
        status = wait_until(lambda: (s := self.call("GET", f"/data-sources/{source}/upload/status")) and s.get("terminal") and s, 60, 0.1)
        assert status and status["status"] == "ready", status
        return source

    def report_with_two_sources(self, name, parts=1):
        """Orders (primary) and items attached; a block over orders and `parts` blocks over items."""
        report = self.call("POST", "/reports/blank", {"name": name})["id"]
        orders = self.ready_csv_source("orders", ORDERS_CSV)
        items = self.ready_csv_source("items", ITEMS_CSV)
        self.call("POST", f"/reports/{report}/data-sources", {"data_source_id": orders, "is_primary": True, "alias": "orders"})
        self.call("POST", f"/reports/{report}/data-sources", {"data_source_id": items, "alias": "items"})
        blocks = [
            {"id": "cities", "type": "table", "title": "Cities", "page_id": "page-1",
             "duckdb_query": "SELECT city FROM {{DATASET}} ORDER BY order_id"},
        ] + [
            {"id": "parts" if n == 0 else f"parts{n}", "type": "table", "title": f"Parts {n}", "page_id": "page-1",
             "data_source_id": items, "duckdb_query": "SELECT label FROM {{DATASET}} ORDER BY sku"}
            for n in range(parts)
        ]
        placements = [{"i": block["id"], "x": 6 * (n % 2), "y": 8 * (n // 2), "w": 6, "h": 8} for n, block in enumerate(blocks)]
        layout = {"v": 2, "mode": "grid", "cols": 12, "rowHeight": 32, "pages": [{"id": "page-1", "name": "Overview"}],
                  "blocks": placements}
        self.call("PUT", f"/reports/{report}/configuration", {"visualizations": blocks, "canvas_layout": layout})
        return report


class ReportViewerFlows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world = SignedInWorld(EMAIL, PASSWORD)
        cls.app = cls.world.app
        cls.cloud = cls.world.cloud
        cls.api = CloudApi(cls.cloud, EMAIL, PASSWORD)

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    def tearDown(self):
        screenshot_on_failure(self, self.app)
        self.app.switch_to_parent()

    def enter_frame(self):
        self.app.switch_to_parent()
        element = wait_until(lambda: self.app.find_all(FRAME), timeout=60)[0]
        self.app._request("POST", f"/session/{self.app.session_id}/frame", {"id": {ELEMENT: element}})
        self.screen = Screen(self.app)

    def frame_facts(self):
        try:
            self.enter_frame()
            return self.app.execute(PAGE_FACTS)
        except WebDriverError:
            return None  # the frame moved on while the script ran

    def open_report_page(self, address, page_name):
        """The Reports tab signed in, then its frame sent to one of the report app's pages."""
        self.app.switch_to_parent()
        page(self.app, "t.openReportsTab(); return null;")
        # A tab opened by an earlier flow keeps its frame, on whichever page that flow left it.
        home = wait_until(lambda: (f := self.frame_facts()) and f["page"] != "auth" and f["signedIn"] and f, 60, 0.5)
        self.assertTrue(home, "the report frame was never signed in")
        self.app.execute(f"location.href = {address!r}; return null;")
        facts = wait_until(lambda: (f := self.frame_facts()) and f["page"] == page_name and f, 60, 0.3)
        self.assertTrue(facts, f"the frame never showed {address}")
        return facts

    def test_1_the_viewer_page_shows_a_block_s_own_second_source(self):
        report = self.api.report_with_two_sources("Two sources")
        started = time.monotonic()
        facts = self.open_report_page(f"app://reports/reports/viewer?reportId={report}", "viewer")
        self.assertEqual(facts["title"], "Tarnwick Report Viewer")
        parts = wait_until(lambda: (text := self.app.execute(CELL_TEXT, "parts")) and "Sprocket" in text and text, 60, 0.2)
        print(f"[MEASURED] viewer page to second source's rows: {time.monotonic() - started:.2f} s")
        self.assertTrue(parts, self.app.execute(CELL_TEXT, "parts"))
        self.assertIn("Flange", parts)
        self.assertNotIn("Lisbon", parts)
        cities = wait_until(lambda: (text := self.app.execute(CELL_TEXT, "cities")) and "Lisbon" in text and text, 60, 0.2)
        self.assertTrue(cities, self.app.execute(CELL_TEXT, "cities"))
        self.assertNotIn("Sprocket", cities)
        queries = [r for r in self.cloud.requests() if r["method"] == "POST" and r["path"] == f"/api/v1/reports/{report}/query"]
        self.assertTrue(queries, "no query reached the stand-in")

    def test_2_a_missing_report_says_so_on_the_viewer_page(self):
        self.open_report_page("app://reports/reports/viewer?reportId=000000000000000000000000", "viewer")
        text = self.screen.read('[data-testid="report-not-found"]', timeout=60)
        self.assertIn("Error Loading Report", text)
        self.assertIn('Report "000000000000000000000000" not found.', text)

    def test_3_an_e_mail_share_from_the_dialog_reaches_the_cloud(self):
        report = self.api.call("POST", "/reports/blank", {"name": "Quarterly"})["id"]
        self.open_report_page("app://reports/reports/manager.html", "manager")
        screen = self.screen
        screen.press("Share Quarterly")
        screen.click(f'{SHARE_MODAL} button[role="tab"]', "Email Addresses", timeout=60)
        emails = f'{SHARE_MODAL} [placeholder="Enter email addresses separated by commas"]'
        if not wait_until(lambda: "problem" not in screen.locate(emails), 5, 0.2):
            # A click while the dialog was still loading its shares can be lost on a busy machine: once more.
            screen.click(f'{SHARE_MODAL} button[role="tab"]', "Email Addresses", timeout=60)
        screen.fill(emails, "guest@example.org", delay_ms=40)
        screen.press("Share", f"{SHARE_MODAL} footer")
        screen.wait_text(f'{SHARE_MODAL} [role="status"]', lambda text: text.strip() == "Report shared successfully with 1 user(s)",
                         "the dialog never said the share worked", timeout=60)
        shares = self.api.call("GET", f"/share/{report}/shares")
        self.assertEqual([(s["targetEmail"], s["permission"]) for s in shares["emailShares"]], [("guest@example.org", "view")])
        screen.wait_text('ul[aria-label="Currently shared with"]', lambda text: "guest@example.org" in text, "the share is not listed", timeout=60)

    def test_4_benchmark_a_report_of_twenty_blocks_to_its_last_block_drawn(self):
        report = self.api.report_with_two_sources("Twenty blocks", parts=19)
        self.open_report_page(f"app://reports/reports/viewer?reportId={report}", "viewer")
        drawn_at = self.app.execute_async(ALL_DRAWN, 20, "Sprocket", "Lisbon")
        self.assertIsInstance(drawn_at, (int, float), drawn_at)
        print(f"[MEASURED] viewer page of 20 blocks, opening to last block drawn: {drawn_at:.0f} ms")


if __name__ == "__main__":
    unittest.main(verbosity=2)
