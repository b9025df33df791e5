"""The Data Sources page in the real window: a CSV chosen in its dialog's file input and
uploaded through the dialog goes to the cloud stand-in's storage with a plain PUT, and its row
turns from Generating to Ready with the ingest's warnings in the activity task."""
import hashlib
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from harness import screenshot_on_failure  # noqa: E402
from plumbing_world import page  # noqa: E402
from screen import ON_SCREEN, Screen  # noqa: E402
from signed_in_world import SignedInWorld  # noqa: E402

CSV = "name,amount\nAda,3\nBob,x\n"

UPLOAD_DIALOG = '[data-testid="data-source-upload-dialog"]'

# The status a user reads on the Data Sources page's row that names arguments[0].
ROW_STATUS = ON_SCREEN + """
const rows = [...document.querySelectorAll('[data-testid^="ds-row-"]')].filter((r) => seenText(r).includes(arguments[0]));
const badge = rows[0] && rows[0].querySelector('[data-testid^="ds-status-"]');
return badge ? seenText(badge).trim() || null : null;
"""


class DataSourcesFlows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world = SignedInWorld("sources@example.com", "data sources pass")
        cls.app = cls.world.app
        cls.screen = Screen(cls.app)
        cls.cloud = cls.world.cloud

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    def tearDown(self):
        screenshot_on_failure(self, self.app)

    def test_upload_a_csv_from_the_page(self):
        folder = tempfile.mkdtemp(prefix="tarnwick-upload.", dir=os.environ.get("TARNWICK_E2E_WORLD"))
        path = os.path.join(folder, "sales.csv")
        with open(path, "w", encoding="utf-8") as out:
            out.write(CSV)
        screen = self.screen
        screen.click('nav[aria-label="Workspace"] button', "Data Sources", timeout=60)
        screen.seen('[data-testid="data-sources-page"]', timeout=60)
        screen.click('[data-testid="ds-page-upload"]', timeout=60)
        screen.fill(screen.field("Sales export Q1", UPLOAD_DIALOG), "Sales Q1")
        # the dialog's file input takes the file (Screen.pick_file: a driven window shows no chooser)
        screen.pick_file('input[type="file"]', path, 'input[type="file"]', None, UPLOAD_DIALOG)
        screen.seen(f"{UPLOAD_DIALOG} span", "sales.csv", timeout=60)
        screen.press("Upload", UPLOAD_DIALOG)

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
