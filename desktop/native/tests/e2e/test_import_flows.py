"""Importing files in the real window: a CSV with a bad line is explained by its line, the
fixed file is analysed, one field forced to text, and the import runs as a background task to
"completed" in the activity panel; then a JSON Lines file and an Excel workbook. Each is read and
worked as a user does (screen.Screen): texts a user sees, real clicks and keys."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from harness import screenshot_on_failure, wait_for_view  # noqa: E402
from mongo_driver import DRIVER_DIR, run_script, standin_uri  # noqa: E402
from plumbing_world import page  # noqa: E402
from screen import ON_SCREEN, Screen  # noqa: E402
from signed_in_world import open_shared_world  # noqa: E402

EMAIL = "grace@example.com"
PASSWORD = "import flows pass"

READ_COLLECTION = """
const docs = await client.db('crm').collection(args[0]).find({}, { projection: { _id: 0 } }).sort({ name: 1 }).toArray();
return docs.map((d) => Object.fromEntries(Object.entries(d).map(([k, v]) => [k, [typeof v, String(v)]])));
"""

WRITE_WORKBOOK = """
const ExcelJS = require('exceljs');
(async () => {
  const book = new ExcelJS.Workbook();
  const sheet = book.addWorksheet('Orders');
  for (const row of JSON.parse(process.argv[2])) sheet.addRow(row);
  await book.xlsx.writeFile(process.argv[1]);
})().catch((e) => { console.error(e); process.exit(1); });
"""

# What the import tab and the page show a user (ON_SCREEN: texts drawn where a user sees them).
VIEW = ON_SCREEN + """
const view = [...document.querySelectorAll('[data-testid^="import-view-"]')].find((v) => v.offsetParent !== null);
return {
  text: view ? screenText(view) : '',
  body: screenText(document.body),
  cards: view ? [...view.querySelectorAll('[role="button"][aria-label^="Import "]')].filter((c) => !__seen(c).problem).length : 0,
  form: view && view.querySelector('section') ? view.querySelector('section').getAttribute('aria-label') : null,
  fields: view ? [...view.querySelectorAll('tbody tr')].filter(__drawn).map((r) => [...r.querySelectorAll('td')].map((c) => {
    const select = c.querySelector('select');
    return select ? select.options[select.selectedIndex].text : c.innerText.trim();
  })) : [],
  preview: screenText(view && view.querySelector('[aria-label="Import document preview"]')),
};
"""
IMPORT_VIEW = '[data-testid^="import-view-"]'


TASKS = "return Object.values(t.stores.useTaskProgressStore.getState().tasks).filter((task) => task.type === 'import');"


class ImportFlows(unittest.TestCase):
    """One signed-in window; the tests run in their numbered order."""

    @classmethod
    def setUpClass(cls):
        cls.files = tempfile.mkdtemp(prefix="import-flows.")
        cls.world = open_shared_world(EMAIL, PASSWORD, opening="selectConnection")
        cls.app = cls.world.app
        cls.connection_id = cls.world.connection_id
        cls.screen = Screen(cls.app)
        page(cls.app, """t.stores.useTabsStore.getState().addTab({type: 'import', title: 'import: crm',
            connectionId: arguments[0], database: 'crm', collection: ''});""", cls.connection_id)

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    def setUp(self):
        page(self.app, "t.dismissToasts(); return true;")

    def tearDown(self):
        screenshot_on_failure(self, self.app)

    # -- helpers

    def view(self, predicate, what, timeout=60.0):
        return wait_for_view(self, self.app, VIEW, predicate, what, timeout)

    def press(self, name):
        """A real click on the import tab's enabled button (or format card) by its text or label."""
        self.screen.click('button, [role="button"]', name, IMPORT_VIEW, 60.0, enabled=True)

    def fill(self, fields):
        """Real keys into each labelled field, or a pick in a labelled select."""
        self.screen.fill_form(fields, IMPORT_VIEW, submit=False)

    def choose_file(self, name, text=None, rows=None):
        target = os.path.join(self.files, name)
        if rows is not None:
            subprocess.run(["node", "-e", WRITE_WORKBOOK, target, json.dumps(rows)], cwd=DRIVER_DIR, check=True, timeout=60)
        else:
            with open(target, "w", encoding="utf-8") as stream:
                stream.write(text)
        # Choose File's input takes the file (Screen.pick_file: a driven window shows no chooser)
        self.screen.pick_file('[data-testid="import-file-input"]', target, "button", "Choose File", IMPORT_VIEW)
        self.view(lambda v: f"Selected: {name}" in v["text"], f"{name} was not shown as selected")

    def last_field_in_sight(self):
        """The field types' table lies below the form: the wheel brings its last row into sight."""
        self.screen.seen(f"{IMPORT_VIEW} tbody tr:last-child", timeout=60)

    def stored(self, collection):
        return run_script(standin_uri(self.world.mongo), READ_COLLECTION, collection, timeout=60)

    def finished_task(self, title):
        found = {}

        def done():
            for task in page(self.app, TASKS):
                if task["title"] == title:
                    found.update(task)
            return found.get("status") in ("completed", "failed", "aborted")

        self.assertTrue(wait_until(done, 60.0, 0.3), f"the task {title!r} did not end: {found}")
        return found

    # -- flows

    def test_1_a_bad_line_is_named_then_the_fixed_csv_is_imported(self):
        self.press("Import CSV files")
        self.view(lambda v: v["form"] == "CSV Import Configuration", "the CSV form did not open")
        self.fill([["Collection:", "people"]])
        self.choose_file("people.csv", 'name,age,zip\nAda,36,01234\n"Byron,29,90210\n')
        self.press("Analyze Import")
        self.view(lambda v: "Analysis Failed" in v["body"] and "Line 3: A quoted field is not closed" in v["body"],
                  "the bad line was not named")

        page(self.app, "t.dismissToasts(); return true;")
        self.choose_file("people.csv", "name,age,zip\nAda,36,01234\nByron,29,90210\n")
        self.press("Analyze Import")
        self.last_field_in_sight()
        state = self.view(lambda v: "Field Types" in v["text"] and len(v["fields"]) == 3, "no field types after the analysis")
        self.assertEqual([row[0] for row in state["fields"]], ["name", "age", "zip"])
        self.assertEqual([row[2] for row in state["fields"]], ["Ada", "36", "01234"])
        self.assertIn("Auto · Integer", state["fields"][1][1])
        # the document preview, as the wheel brings it into sight
        self.assertIn('"name": "Ada"', self.screen.read(f'{IMPORT_VIEW} [aria-label="Import document preview"]', timeout=60))

        self.fill([["Type for age", "string"]])
        self.press("Start Import")
        self.view(lambda v: v["cards"] == 3 and v["form"] is None, "the tab did not go back to the format cards")
        task = self.finished_task("Importing CSV to people")
        self.assertEqual(task["status"], "completed", task)
        self.assertEqual(task["processed"], 2, task)
        self.screen.wait_text(f'[data-testid="activity-task-{task["id"]}"]', lambda t: "Completed" in t, "the task card never said Completed")
        self.assertEqual(self.stored("people"), [
            {"name": ["string", "Ada"], "age": ["string", "36"], "zip": ["string", "01234"]},
            {"name": ["string", "Byron"], "age": ["string", "29"], "zip": ["number", "90210"]},
        ])

    def test_2_a_json_lines_file(self):
        self.press("Import JSON files")
        self.view(lambda v: v["form"] == "JSON Import Configuration", "the JSON form did not open")
        self.fill([["Collection:", "events"], ["JSON Type:", "lines"]])
        self.choose_file("events.jsonl", '{"name": "open", "n": 9007199254740993}\n{"name": "close", "tags": ["a"]}\n')
        self.press("Analyze Import")
        self.last_field_in_sight()
        state = self.view(lambda v: len(v["fields"]) == 3, "no field types for the JSON Lines file")
        self.assertEqual([row[0] for row in state["fields"]], ["name", "n", "tags"])
        self.press("Start Import")
        task = self.finished_task("Importing JSON to events")
        self.assertEqual(task["status"], "completed", task)
        stored = self.stored("events")
        self.assertEqual(stored[1]["n"], ["object", "9007199254740993"])
        self.assertEqual([doc["name"][1] for doc in stored], ["close", "open"])

    def test_3_an_excel_workbook(self):
        self.press("Import EXCEL files")
        self.view(lambda v: v["form"] == "Excel Import Configuration", "the Excel form did not open")
        self.fill([["Collection:", "orders"], ["Insert Mode:", "create_new"]])
        self.choose_file("orders.xlsx", rows=[["name", "qty"], ["bolts", 40], ["nuts", 12]])
        self.press("Analyze Import")
        self.last_field_in_sight()
        state = self.view(lambda v: len(v["fields"]) == 2, "no field types for the workbook")
        self.assertEqual(state["fields"], [["name", "Auto · String", "bolts"], ["qty", "Auto · Integer", "40"]])
        self.press("Start Import")
        task = self.finished_task("Importing Excel to orders")
        self.assertEqual(task["status"], "completed", task)
        self.assertEqual(self.stored("orders"), [{"name": ["string", "bolts"], "qty": ["number", "40"]},
                                                 {"name": ["string", "nuts"], "qty": ["number", "12"]}])


if __name__ == "__main__":
    unittest.main()
