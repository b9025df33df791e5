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
from signed_in_world import open_shared_world  # noqa: E402

EMAIL = "planner@example.com"
PASSWORD = "data source query pass"
COUNT = 10_000
# Run with `client` and `args` (mongo_driver.seeding) before the window opens.
SEED = """
await client.db('plans').collection('sales').insertMany(Array.from({ length: args[0] }, (_, i) => ({
  n: i + 1, city: ['Oslo', 'Rome', 'Lima'][i % 3], amount: (i % 7) + 0.5, placed: new Date(1700000000000 + i * 60000) })));
"""
# arguments[0]: the button's text, label or test id; within the last dialog when there is one
PRESS = """
const dialogs = [...document.querySelectorAll('[role="dialog"]')];
const root = dialogs.length ? dialogs.pop() : document;
const button = [...root.querySelectorAll('button')].find((b) => !b.disabled && (b.textContent.trim() === arguments[0]
  || b.getAttribute('aria-label') === arguments[0] || b.dataset.testid === arguments[0]));
if (!button) return false;
button.click();
return true;
"""
WIZARD_TEXT = "const w = document.querySelector('[data-testid=\"planning-wizard\"]'); return w ? w.innerText : null;"
TASK = """
return Object.values(t.stores.useTaskProgressStore.getState().tasks)
  .find((task) => task.type === 'data-source-generation' && task.title === arguments[0]) || null;"""
FIRST_PAGE = """
const view = document.querySelector('[data-testid="collection-view"]');
return view ? ((view.querySelector('[data-testid="pagination-info"]') || {}).textContent || '') : null;
"""
PROMPT_TEXT = "const p = document.querySelector('[data-testid=\"attach-to-report-prompt\"]'); return p ? p.innerText : null;"
REPORT_TABS = """
const { tabs, activeTabId } = t.stores.useTabsStore.getState();
return tabs.filter((tab) => tab.type === 'external-url').map((tab) => ({ ...tab, active: tab.id === activeTabId }));"""
ROW_STATUS = """
const rows = [...document.querySelectorAll('[data-testid^="ds-row-"]')].filter((r) => r.textContent.includes(arguments[0]));
const badge = rows[0] && rows[0].querySelector('[data-testid^="ds-status-"]');
return badge ? badge.textContent.trim() : null;
"""


class DataSourceQueryFlows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world = open_shared_world(EMAIL, PASSWORD, seed=seeding(SEED, COUNT), opening="selectConnection",
                                      env=lambda world: {"LOCAL_BACKEND_CLOUD_ORIGIN": world.cloud.url})
        cls.app = cls.world.app

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    def tearDown(self):
        screenshot_on_failure(self, self.app)

    def press(self, name):
        self.assertTrue(wait_until(lambda: self.app.execute(PRESS, name), 60.0, 0.2), f"no enabled {name}")

    def wizard_shows(self, text, timeout=60.0):
        self.assertTrue(wait_until(lambda: text in (self.app.execute(WIZARD_TEXT) or ""), timeout, 0.2),
                        f"the wizard never showed {text!r}: {self.app.execute(WIZARD_TEXT)!r}")

    def test_save_a_collection_query_as_a_data_source(self):
        page(self.app, """t.stores.useTabsStore.getState().addTab({type: 'collection', title: 'sales',
            connectionId: arguments[0], database: 'plans', collection: 'sales'});""", self.world.connection_id)
        self.assertTrue(wait_until(lambda: self.app.find_all("//*[@data-testid='collection-view']//button[@data-testid='data-source-from-query-button' and not(@disabled)]"), 60.0, 0.2))
        # the first run ends before the toolbar takes clicks
        self.assertTrue(wait_until(lambda: (self.app.execute(FIRST_PAGE) or "").startswith("Documents 1 to"), 60.0, 0.2),
                        "the first run showed no page")
        self.press("data-source-from-query-button")
        self.wizard_shows("Create Data Source")
        self.assertTrue(wait_until(lambda: self.app.execute("return document.querySelector('#ds-wizard-name').value") == "sales (collection)", 60.0, 0.2))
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

        self.assertTrue(wait_until(lambda: "sales (collection) is ready." in (self.app.execute(PROMPT_TEXT) or ""), 60.0, 0.2),
                        "the attach prompt never opened")
        self.press("Create a new report with this data source")
        self.assertTrue(wait_until(lambda: self.app.execute("return document.querySelector('[data-testid=\"attach-to-report-prompt\"] input')?.value")
                                   == "Report \u2014 sales (collection)", 60.0, 0.2))
        self.press("Create & attach")
        self.assertTrue(wait_until(lambda: self.app.execute(PROMPT_TEXT) is None, 60.0, 0.2), "the prompt stayed open")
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

        rail = wait_until(lambda: self.app.find_all("//nav[@aria-label='Workspace']//button[.//span[text()='Data Sources']]"), timeout=60)
        self.app.click(rail[0])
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
