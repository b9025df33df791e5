"""The Data Sources page in the real window: a CSV uploaded through its dialog
goes to the cloud stand-in's storage with a plain PUT, and its row turns from
Generating to Ready with the ingest's warnings in the activity task."""
import hashlib
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from harness import screenshot_on_failure  # noqa: E402
from plumbing_world import page  # noqa: E402
from signed_in_world import SignedInWorld  # noqa: E402

CSV = "name,amount\nAda,3\nBob,x\n"

# Picks the file in the dialog's chooser as a user would, then presses Upload.
CHOOSE_AND_UPLOAD = """
const [text, name] = arguments;
const dialog = document.querySelector('[data-testid="data-source-upload-dialog"]');
if (!dialog) return "no dialog";
const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
const nameField = dialog.querySelector('input[placeholder="Sales export Q1"]');
setValue.call(nameField, name);
nameField.dispatchEvent(new Event("input", {bubbles: true}));
const chooser = dialog.querySelector('input[type="file"]');
const files = new DataTransfer();
files.items.add(new File([text], "sales.csv", {type: "text/csv"}));
chooser.files = files.files;
chooser.dispatchEvent(new Event("change", {bubbles: true}));
return "chosen";
"""

PRESS_UPLOAD = """
const dialog = document.querySelector('[data-testid="data-source-upload-dialog"]');
const button = [...dialog.querySelectorAll("button")].find((b) => b.textContent.trim() === "Upload");
button.click();
return true;
"""

ROW_STATUS = """
const rows = [...document.querySelectorAll('[data-testid^="ds-row-"]')].filter((r) => r.textContent.includes(arguments[0]));
const badge = rows[0] && rows[0].querySelector('[data-testid^="ds-status-"]');
return badge ? badge.textContent.trim() : null;
"""


class DataSourcesFlows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world = SignedInWorld("sources@example.com", "data sources pass")
        cls.app = cls.world.app
        cls.cloud = cls.world.cloud

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    def tearDown(self):
        screenshot_on_failure(self, self.app)

    def test_upload_a_csv_from_the_page(self):
        rail = wait_until(lambda: self.app.find_all("//nav[@aria-label='Workspace']//button[.//span[text()='Data Sources']]"), timeout=60)
        self.assertTrue(rail, "no Data Sources action in the rail")
        self.app.click(rail[0])
        self.assertTrue(wait_until(lambda: self.app.find_all("//*[@data-testid='data-sources-page']"), timeout=60), "the page never showed")
        self.app.click(wait_until(lambda: self.app.find_all("//*[@data-testid='ds-page-upload']"), timeout=60)[0])
        self.assertTrue(wait_until(lambda: self.app.execute(CHOOSE_AND_UPLOAD, CSV, "Sales Q1") == "chosen", timeout=60))
        self.assertTrue(wait_until(lambda: self.app.find_all("//*[@data-testid='data-source-upload-dialog']//span[text()='sales.csv']"), timeout=60))
        self.app.execute(PRESS_UPLOAD)

        seen = []
        task_state = """
            const task = Object.values(t.stores.useTaskProgressStore.getState().tasks)
              .find((task) => task.type === "data-source-upload" && task.title === "Sales Q1");
            return task ? task.status : null;"""

        def ready():
            status = self.app.execute(ROW_STATUS, "Sales Q1")
            state = ("row", status) if status else ("task", page(self.app, task_state))
            if state[1] and (not seen or seen[-1] != state):
                seen.append(state)
            return status == "Ready"

        self.assertTrue(wait_until(ready, timeout=60, interval=0.1), f"states seen: {seen}")
        # The stand-in's ingest is quicker than the page's reload, so the running upload shows in its task.
        self.assertTrue(("task", "running") in seen or ("row", "Generating") in seen, seen)
        self.assertTrue(wait_until(lambda: page(self.app, task_state) == "completed", timeout=60), "the upload task never completed")
        task = page(self.app, """
            return Object.values(t.stores.useTaskProgressStore.getState().tasks)
              .find((task) => task.type === "data-source-upload" && task.title === "Sales Q1") || null;""")
        self.assertEqual(task["status"], "completed", task)
        self.assertTrue(any(w.startswith("amount: ") for w in task.get("warnings") or []), task)

        receipts = self.cloud.control("GET", "/storage-receipts")
        digest = hashlib.sha256(CSV.encode()).hexdigest()
        receipt = next((r for r in receipts if r["sha256"] == digest), None)
        self.assertIsNotNone(receipt, receipts)
        self.assertEqual(receipt["contentType"], "text/csv")
        self.assertEqual(receipt["size"], len(CSV))
        for header in ("authorization", "x-organization-id", "x-client-type", "x-refresh-token", "cookie"):
            self.assertNotIn(header, receipt["headerNames"])
        puts = [r for r in self.cloud.requests() if r["method"] == "PUT" and r["path"].startswith("/storage/")]
        self.assertEqual(len(puts), 1, puts)
        self.assertEqual(puts[0]["credentials"], [])
        # The presigned address is a credential: the front-end log never holds it.
        self.assertFalse(any("/storage/" in line for line in self.app.lines()))


if __name__ == "__main__":
    unittest.main()
