"""A data source made from a query in the real window: from a seeded collection's view,
"Save as Data Source", through the planning wizard with one field left out, generated as a
task in the activity panel; once ready, the prompt's "Create & attach" makes a report holding it
as primary and opens the Reports tab on that report; the Data Sources page shows it Ready and the
cloud stand-in holds its rows with the chosen columns. Prints the seconds from Generate to Ready."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from harness import screenshot_on_failure  # noqa: E402
from mongo_driver import seeding  # noqa: E402
from plumbing_world import page  # noqa: E402
from screen import ON_SCREEN, Screen  # noqa: E402
from signed_in_world import open_shared_world  # noqa: E402

EMAIL = "planner@example.com"
PASSWORD = "data source query pass"
COUNT = 10_000
# Run with `client` and `args` (mongo_driver.seeding) before the window opens.
SEED = """
await client.db('plans').collection('sales').insertMany(Array.from({ length: args[0] }, (_, i) => ({
  n: i + 1, city: ['Oslo', 'Rome', 'Lima'][i % 3], amount: (i % 7) + 0.5, placed: new Date(1700000000000 + i * 60000) })));
"""
WIZARD = '[data-testid="planning-wizard"]'
PROMPT = '[data-testid="attach-to-report-prompt"]'
TASK = """
return Object.values(t.stores.useTaskProgressStore.getState().tasks)
  .find((task) => task.type === 'data-source-generation' && task.title === arguments[0]) || null;"""
FIRST_PAGE = ON_SCREEN + """
const view = document.querySelector('[data-testid="collection-view"]');
return view ? seenText(view.querySelector('[data-testid="pagination-info"]')) : null;
"""
REPORT_TABS = """
const { tabs, activeTabId } = t.stores.useTabsStore.getState();
return tabs.filter((tab) => tab.type === 'external-url').map((tab) => ({ ...tab, active: tab.id === activeTabId }));"""
# The status a user reads on the Data Sources page's row that names arguments[0].
ROW_STATUS = ON_SCREEN + """
const rows = [...document.querySelectorAll('[data-testid^="ds-row-"]')].filter((r) => seenText(r).includes(arguments[0]));
const badge = rows[0] && rows[0].querySelector('[data-testid^="ds-status-"]');
return badge ? seenText(badge).trim() || null : null;
"""


class DataSourceQueryFlows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world = open_shared_world(EMAIL, PASSWORD, seed=seeding(SEED, COUNT), opening="selectConnection",
                                      env=lambda world: {"LOCAL_BACKEND_CLOUD_ORIGIN": world.cloud.url})
        cls.app = cls.world.app
        cls.screen = Screen(cls.app)

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    def tearDown(self):
        screenshot_on_failure(self, self.app)

    def press(self, name):
        """A real click on the enabled button named name in the dialog a user sees, or in the window."""
        open_dialog = "problem" not in self.screen.locate('[role="dialog"]')
        self.screen.press(name, '[role="dialog"]' if open_dialog else None)

    def wizard_shows(self, text, timeout=60.0):
        self.screen.shows(text, WIZARD, timeout)

    def test_save_a_collection_query_as_a_data_source(self):
        page(self.app, """t.stores.useTabsStore.getState().addTab({type: 'collection', title: 'sales',
            connectionId: arguments[0], database: 'plans', collection: 'sales'});""", self.world.connection_id)
        save_as = '[data-testid="collection-view"] button[data-testid="data-source-from-query-button"]'
        self.screen.seen(save_as, timeout=60, enabled=True)
        # the first run ends before the toolbar takes clicks
        self.assertTrue(wait_until(lambda: (self.app.execute(FIRST_PAGE) or "").startswith("Documents 1 to"), 60.0, 0.2),
                        "the first run showed no page")
        self.screen.click(save_as, timeout=60, enabled=True)
        self.wizard_shows("Create Data Source")
        self.screen.wait_value("#ds-wizard-name", "sales (collection)")
        self.press("Next: Configure Fields")
        self.wizard_shows("Select and Configure Fields")
        self.wizard_shows("5 of 5 selected")
        self.press("city")
        self.wizard_shows("4 of 5 selected")
        self.press("Next: Export Format")
        self.wizard_shows("File Name: sales_(collection).parquet")
        self.press("Next: Analyze Plan")
        self.press("Analyze Plan")
        self.wizard_shows("All Set!")
        self.press("Generate Data Source")
        started = time.monotonic()
        task = wait_until(lambda: page(self.app, TASK, "Generating sales (collection)"), 60.0, 0.1)
        self.assertTrue(task, "no generation task in the activity panel")
        data_source_id = task["result"]["dataSourceId"]
        self.assertTrue(data_source_id, task)

        def completed():
            found = page(self.app, TASK, "Generating sales (collection)")
            return found if found and found["status"] in ("completed", "failed", "aborted") else None

        ended = wait_until(completed, 120.0, 0.1)
        seconds = time.monotonic() - started
        self.assertEqual((ended or {}).get("status"), "completed", ended)
        print(f"data source of {COUNT} documents: Generate to Ready in {seconds:.2f} s", file=sys.stderr)

        self.screen.shows("sales (collection) is ready.", PROMPT, timeout=60)
        self.press("Create a new report with this data source")
        self.screen.wait_value(f"{PROMPT} input", "Report \u2014 sales (collection)")
        self.press("Create & attach")
        self.assertTrue(wait_until(lambda: "problem" in self.screen.locate(PROMPT), 60.0, 0.2), "the prompt stayed open")
        writes = [r["path"] for r in self.world.cloud.requests() if r["method"] == "POST" and r["path"].startswith("/api/v1/reports")]
        self.assertEqual(len(writes), 2, writes)
        self.assertEqual(writes[0], "/api/v1/reports/metadata")
        report_id = writes[1].split("/")[4]
        self.assertEqual(writes[1], f"/api/v1/reports/{report_id}/data-sources")
        attached = page(self.app, "return (await t.dataSourceService.getAttachedReports(arguments[0])).attached_reports;", data_source_id)
        self.assertEqual([(r["id"], r["name"]) for r in attached], [(report_id, "Report \u2014 sales (collection)")])
        tabs = wait_until(lambda: page(self.app, REPORT_TABS), 60.0, 0.2)
        self.assertTrue(tabs, "no Reports tab")
        self.assertEqual((tabs[-1]["title"], tabs[-1]["active"]), ("Reports", True), tabs)
        self.assertIn(f"reportId={report_id}", tabs[-1]["url"])
        self.assertNotIn("token=", tabs[-1]["url"])

        self.screen.click('nav[aria-label="Workspace"] button', "Data Sources", timeout=60)
        self.assertTrue(wait_until(lambda: self.app.execute(ROW_STATUS, "sales (collection)") == "Ready", 60.0, 0.2),
                        f"the row shows {self.app.execute(ROW_STATUS, 'sales (collection)')!r}")

        source = page(self.app, "return (await t.dataSourceService.list({limit: 100})).data_sources.find((s) => s.id === arguments[0]) || {};",
                      data_source_id)
        self.assertEqual(source.get("status"), "ready", source)
        self.assertEqual(source["row_count"], COUNT)
        self.assertEqual(source["source_type"], "collection")
        names = [c["name"] for c in source["dataframe_schema"]["columns"]]
        self.assertEqual(sorted(names), ["amount", "id", "n", "placed"])


if __name__ == "__main__":
    unittest.main()
