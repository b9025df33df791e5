"""The report's data-source panel in the real window: the test build's panel page for
a report seeded on the cloud stand-in; a second source attached from the picker, given
an alias, made primary and detached, each change checked on the stand-in."""
import json
import os
import sys
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(__file__))
from harness import screenshot_on_failure, wait_until  # noqa: E402
from page_actions import enter_frame, open_fixture_frame  # noqa: E402
from screen import Screen  # noqa: E402
from signed_in_world import SignedInWorld  # noqa: E402
from connection_world import MARK  # noqa: E402
from webdriver import ELEMENT, WebDriverError  # noqa: E402

EMAIL = "panel@example.com"
PASSWORD = "report panel pass word"
FRAME_ID = "ds-panel-fixture"
PANEL = "//*[@data-testid='data-source-attachment-panel']"

# The report app's desktop credentials, as the report tab's hand-off leaves them.
SIGN_IN_FRAME = """
const [endpoint, token, orgId] = arguments;
localStorage.setItem("tarnwick_api_endpoint", endpoint);
localStorage.setItem("tarnwick_org_id", orgId);
localStorage.setItem("tarnwick_sales_channel", "desktop");
sessionStorage.setItem("tarnwick_auth_token", token);
setTimeout(() => location.reload(), 0);
return null;
"""


class Cloud:
    """The test's own calls to the cloud stand-in, as a client makes them."""

    def __init__(self, url):
        self.url = url
        self.token = None
        self.org = None

    def call(self, method, path, body=None, raw=None, content_type="application/json"):
        headers = {"X-Client-Type": "desktop", "X-Client-Platform": "linux"}
        if self.token:
            headers["Authorization"] = f"Bearer {self.token}"
            headers["X-Organization-Id"] = self.org
        data = raw if raw is not None else (json.dumps(body).encode() if body is not None else None)
        if data is not None:
            headers["Content-Type"] = content_type
        url = path if path.startswith("http") else self.url + "/api/v1" + path
        request = urllib.request.Request(url, data=data, method=method, headers=headers if raw is None else {"Content-Type": content_type})
        try:
            with urllib.request.urlopen(request, timeout=10) as response:
                return response.status, json.loads(response.read() or b"null")
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read() or b"null")

    def ok(self, method, path, body=None):
        status, answer = self.call(method, path, body)
        assert status == 200, f"{method} {path}: {status} {answer}"
        return answer["data"]

    def sign_in(self, email, password):
        data = self.ok("POST", "/auth/login", {"email": email, "password": password})
        self.token = data["token"]
        self.org = data["user"]["organizations"]["owned"][0]["orgId"]

    def ready_csv_source(self, name, csv):
        """A CSV uploaded as the upload dialog does it, once its ingest is ready."""
        body = csv.encode()
        source = self.ok("POST", "/data-sources/upload/init", {"name": name, "original_format": "csv", "original_filename": f"{name}.csv"})
        signed = self.ok("POST", f"/data-sources/{source['id']}/upload/presigned-url", {"filename": f"{name}.csv", "contentType": "text/csv", "size": len(body)})
        status, _ = self.call("PUT", signed["presignedUrl"], raw=body, content_type="text/csv")
        assert status == 200, status
        self.ok("POST", f"/data-sources/{source['id']}/upload/complete", {"staging_key": signed["key"]})
        ready = wait_until(lambda: self.ok("GET", f"/data-sources/{source['id']}/upload/status")["status"] == "ready", timeout=60, interval=0.2)
        assert ready, f"the {name} ingest never finished"
        return source["id"]

    def attachments(self, report_id):
        return self.ok("GET", f"/reports/{report_id}")["data_sources"]


class ReportDataSourcesFlows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world = SignedInWorld(EMAIL, PASSWORD)
        cls.app = cls.world.app
        cls.cloud = Cloud(cls.world.cloud.url)
        cls.cloud.sign_in(EMAIL, PASSWORD)
        cls.orders = cls.cloud.ready_csv_source("Orders", "id,total\n1,10\n2,20\n")
        cls.items = cls.cloud.ready_csv_source("Items", "id,sku\n1,A\n")

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    def tearDown(self):
        screenshot_on_failure(self, self.app)
        self.app.switch_to_parent()

    def in_frame(self, xpath, timeout=60.0):
        def found():
            try:
                return self.app.find_all(xpath)
            except WebDriverError:
                return None
        return wait_until(found, timeout=timeout, interval=0.2)

    def open_panel(self, report_id):
        open_fixture_frame(self.app, FRAME_ID, f"app://reports/reports/datasources.html?reportId={report_id}")
        self.assertTrue(wait_until(lambda: self.app.execute("return document.readyState") == "complete", timeout=60))
        self.app.execute("window.__beforeSignIn = true; return null;")
        self.app.execute(SIGN_IN_FRAME, self.cloud.url + "/api/v1", self.cloud.token, self.cloud.org)
        self.app.switch_to_parent()

        def reloaded():  # the frame holds a new document: the mark set before the sign-in is gone
            try:
                enter_frame(self.app, FRAME_ID)
                return self.app.execute("return window.__beforeSignIn === undefined && document.readyState === 'complete';")
            except WebDriverError:
                return False
            finally:
                self.app.switch_to_parent()
        self.assertTrue(wait_until(reloaded, timeout=60, interval=0.1), "the frame did not reload after the sign-in")
        enter_frame(self.app, FRAME_ID)
        self.assertTrue(self.in_frame(PANEL, timeout=60), "the panel never showed")
        self.screen = Screen(self.app)  # in the frame: its places are the frame's

    def row(self, source_id):
        return f"//*[@data-testid='data-source-attachment-row-{source_id}']"

    def row_css(self, source_id):
        return f'[data-testid="data-source-attachment-row-{source_id}"]'

    def loads(self):
        return int(self.app.execute("return document.body.dataset.attachmentsLoaded || '0'"))

    def act_and_reload(self, action):
        """Runs a panel action and waits for the panel's reload of the attachments after it."""
        before = self.loads()
        action()
        self.assertTrue(wait_until(lambda: self.loads() > before, timeout=60, interval=0.2), "the panel did not reload")

    def test_attach_alias_primary_detach(self):
        report_id = self.cloud.ok("POST", "/reports/blank", {"name": "Sales", "data_source_id": self.orders})["id"]
        self.open_panel(report_id)
        self.assertTrue(self.in_frame(self.row(self.orders)))
        self.assertEqual(self.app.find_all(self.row(self.items)), [])

        # Attach the second source, not as primary.
        screen = self.screen
        screen.click('[data-testid="data-source-attachment-panel-attach"]', timeout=60)
        pick = f'[data-testid="data-source-picker-row-{self.items}"]'
        screen.seen(pick, timeout=60, enabled=True)
        self.assertEqual(self.app.find_all(f"//*[@data-testid='data-source-picker-row-{self.orders}']"), [], "an attached source was offered again")
        # "Set as primary" is a checkbox in its label: the click goes to the box
        set_primary = self.app.find("//*[@data-testid='data-source-picker']//label[contains(., 'Set as primary')]/input")
        screen.click(self.app.execute(MARK, {ELEMENT: set_primary}))
        self.act_and_reload(lambda: screen.click(pick, enabled=True))
        self.assertTrue(self.in_frame(self.row(self.items)))
        attached = {a["id"]: a for a in self.cloud.attachments(report_id)}
        self.assertEqual(set(attached), {self.orders, self.items})
        self.assertEqual((attached[self.orders]["is_primary"], attached[self.items]["is_primary"]), (True, False))

        # Give it an alias.
        row = self.row_css(self.items)
        screen.press("Rename alias", row)
        screen.fill(f'{row} input[aria-label="Rename alias"]', "items")
        self.act_and_reload(lambda: screen.press("Save", row))
        self.assertTrue(self.in_frame(f"{self.row(self.items)}//*[contains(., 'alias=items')]"))
        self.assertEqual({a["id"]: a.get("alias") for a in self.cloud.attachments(report_id)}[self.items], "items")

        # Make it primary: the first loses the mark.
        self.act_and_reload(lambda: screen.press("Set as primary", row))
        primary = {a["id"]: a["is_primary"] for a in self.cloud.attachments(report_id)}
        self.assertEqual(primary, {self.orders: False, self.items: True})
        self.assertTrue(self.in_frame(f"{self.row(self.orders)}//button[@title='Set as primary']"))

        # Detach it: the remaining source is primary again.
        self.act_and_reload(lambda: screen.press("Detach", row))
        self.assertTrue(wait_until(lambda: self.app.find_all(self.row(self.items)) == [], timeout=60))
        remaining = self.cloud.attachments(report_id)
        self.assertEqual([(a["id"], a["is_primary"]) for a in remaining], [(self.orders, True)])
        self.assertEqual(self.app.find_all("//*[@role='alert']"), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
