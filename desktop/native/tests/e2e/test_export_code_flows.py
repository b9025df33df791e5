"""Export Code in the real window: a typed filter becomes Go driver code in the
export dialog, is copied, and the copied program builds against Debian's Go
driver; a two-stage pipeline of the aggregation view becomes a Node.js program
that, copied, runs against the MongoDB stand-in and prints the pipeline's result. Each is read and
worked as a user does (screen.Screen): texts a user sees, real clicks and keys, the copy read from
the X clipboard."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from harness import screenshot_on_failure  # noqa: E402
from mongo_driver import DRIVER_DIR, seeding  # noqa: E402
from plumbing_world import page  # noqa: E402
from screen import ON_SCREEN, Screen  # noqa: E402
from signed_in_world import open_shared_world  # noqa: E402
from workspace_world import REPO  # noqa: E402

EMAIL = "lin@example.com"
PASSWORD = "export code pass"
# Run with `client` and `args` (mongo_driver.seeding) before the window opens.
SEED = """
await client.db('shop').collection('orders').insertMany([{ age: 25 }, { age: 41 }]);
"""

COLLECTION = '[data-testid="collection-view"]'
AGGREGATION = '[data-testid="aggregation-view"]'
EXPORT_DIALOG = '[data-testid="export-query-dialog"]'
STAGE_EDITOR = f'{AGGREGATION} [contenteditable="true"][aria-label="Aggregation stage query"]'
QUERY_EDITOR = f'{COLLECTION} [contenteditable="true"][aria-label="Query"]'
OPERATOR = f'{AGGREGATION} select[aria-label="Stage operator"]'
CAPTION = f'{AGGREGATION} [data-testid="pagination-info"]'

# What a user sees of the export dialog (ON_SCREEN), the code it shows (once the code is seen:
# its lines as they are, to set beside the copy) and the code's language.
DIALOG = ON_SCREEN + """
const dialog = document.querySelector('[data-testid="export-query-dialog"]');
if (!dialog) return null;
const code = dialog.querySelector('[data-testid="export-code-output"]');
const shown = !!code && !__seen(code).problem;
return {
  text: screenText(dialog),
  code: shown ? [...code.querySelectorAll('.tw-export-code__line')].map((l) => [...l.childNodes]
    .filter((n) => !(n.classList && n.classList.contains('tw-export-code__number'))).map((n) => n.textContent).join('')).join('\\n') : '',
  language: code ? code.getAttribute('data-language') : '',
};
"""


class ExportCodeFlows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world = open_shared_world(EMAIL, PASSWORD, seed=seeding(SEED))
        cls.app = cls.world.app
        cls.screen = Screen(cls.app)

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    def tearDown(self):
        screenshot_on_failure(self, self.app)

    def dialog(self, predicate, what, timeout=60.0):
        seen = {}

        def check():
            state = self.app.execute(DIALOG)
            if state:
                seen.update(state)
            return bool(state) and predicate(state)

        self.assertTrue(wait_until(check, timeout, 0.2), f"{what}; the dialog showed {seen!r}")
        return seen

    def press(self, name, in_dialog=False, view=None):
        """A real click on the enabled button in the export dialog, or in the view (the collection tab's by default)."""
        self.screen.press(name, EXPORT_DIALOG if in_dialog else f'[data-testid="{view or "collection-view"}"]')

    def tick(self, box):
        """A real click on the dialog's checkbox; answers whether it is ticked once the click has
        arrived (a busy page takes it a moment later)."""
        field = f"{EXPORT_DIALOG} #{box}"
        checked = lambda: self.app.execute("return document.querySelector(arguments[0]).checked;", field)  # noqa: E731
        before = checked()
        self.screen.click(field)
        wait_until(lambda: checked() != before, 30.0, 0.1)
        return checked()

    def copy_code(self, language):
        """Copy code, and what the X clipboard then holds."""
        before = self.screen.clipboard()
        self.press("Copy code", in_dialog=True)
        self.assertTrue(wait_until(lambda: self.screen.clipboard() not in ("", before), 60.0, 0.2), "nothing was copied")
        self.screen.shows(f"Copied {language} code to clipboard!", timeout=60)
        return self.screen.clipboard()

    def write_stage(self, text):
        """Real keys into the selected stage's editor (Screen.fill), then Escape for any completion list."""
        self.screen.fill(STAGE_EDITOR, text)
        self.screen.keys("Escape")

    def test_export_a_find_as_go_and_copy_it(self):
        page(self.app, """t.stores.useTabsStore.getState().addTab({type: 'collection', title: 'orders',
            connectionId: arguments[0], database: 'shop', collection: 'orders'});""", self.world.connection_id)
        # The tab's first run ends before the editor takes clicks (its overlay covers the view).
        self.screen.shows("Count Documents", COLLECTION, timeout=60)
        self.screen.fill(QUERY_EDITOR, "{ age: { $gt: 30 } }")
        self.screen.keys("Escape")

        self.press("Export Code")
        state = self.dialog(lambda d: d["language"] == "python", "the dialog did not open on Python")
        self.assertIn("Export Query to Language", state["text"])
        self.assertIn("Generated code for your current query. Select a language and options.", state["text"])
        self.screen.choose(f"{EXPORT_DIALOG} #export-code-language", "go")
        self.assertTrue(self.tick("export-code-imports"))
        self.assertTrue(self.tick("export-code-drivers"))
        state = self.dialog(lambda d: d["language"] == "go" and d["code"].startswith("package main"), "no Go program")
        self.assertIn('bson.D{{Key: "age", Value: bson.D{{Key: "$gt", Value: 30}}}}', state["code"])
        self.assertIn('options.Client().ApplyURI("YOUR_MONGODB_URI")', state["code"])
        self.assertIn('client.Database("shop").Collection("orders")', state["code"])

        copied = self.copy_code("go")
        self.assertEqual(copied, state["code"])

        go = shutil.which("go")
        if go is None:
            self.skipTest("Go is not installed (scripts/debian-packages.txt lists it)")
        with tempfile.TemporaryDirectory(prefix="export-code-") as work:
            with open(os.path.join(work, "main.go"), "w", encoding="utf-8") as out:
                out.write(copied)
            env = dict(os.environ, GO111MODULE="off", GOPATH="/usr/share/gocode",
                       GOCACHE=os.path.join(REPO, "build", "driver-code-gocache"))
            built = subprocess.run([go, "build", "-o", os.path.join(work, "exported"), "main.go"], cwd=work, env=env,
                                   capture_output=True, text=True, timeout=600)
            self.assertEqual(built.returncode, 0, built.stdout + built.stderr)

    def test_export_a_two_stage_pipeline_as_nodejs_and_run_the_copy(self):
        # an earlier flow's dialog is closed as a user closes it
        if self.app.execute(DIALOG) is not None:
            self.press("Close dialog", in_dialog=True)
        self.assertTrue(wait_until(lambda: self.app.execute(DIALOG) is None, 60.0, 0.2), "the export dialog stayed open")
        page(self.app, """t.stores.useTabsStore.getState().addTab({type: 'aggregation', title: 'aggregate: orders',
            connectionId: arguments[0], database: 'shop', collection: 'orders'});""", self.world.connection_id)
        self.screen.wait_text(CAPTION, lambda t: t.startswith("Documents 1 to"), "the first run showed no page", timeout=60)
        self.press("Add Stage", view="aggregation-view")
        self.write_stage("{ age: { $gt: 30 } }")
        self.press("Add Stage", view="aggregation-view")
        self.screen.choose(OPERATOR, "$project")
        self.write_stage("{ _id: 0, age: 1 }")

        self.press("Export Code", view="aggregation-view")
        self.dialog(lambda d: d["language"] == "python", "the dialog did not open on Python")
        self.screen.choose(f"{EXPORT_DIALOG} #export-code-language", "nodejs")
        self.assertTrue(self.tick("export-code-imports"))
        self.assertTrue(self.tick("export-code-drivers"))
        state = self.dialog(lambda d: d["language"] == "javascript" and d["code"].startswith("import { MongoClient } from 'mongodb';"),
                            "no Node.js program")
        self.assertIn("collection.aggregate([{ $match: { age: { $gt: 30 } } }, { $project: { _id: 0, age: 1 } }]).toArray()", state["code"])
        self.assertIn('new MongoClient("YOUR_MONGODB_URI")', state["code"])
        self.assertIn('client.db("shop").collection("orders")', state["code"])
        copied = self.copy_code("nodejs")
        self.assertEqual(copied, state["code"])

        with tempfile.TemporaryDirectory(prefix="export-code-") as work:
            with open(os.path.join(work, "program.mjs"), "w", encoding="utf-8") as out:
                out.write(copied.replace("YOUR_MONGODB_URI", f"mongodb://127.0.0.1:{self.world.mongo.port}/"))
            # the program imports "mongodb" from a node_modules folder above it
            os.symlink(os.path.join(DRIVER_DIR, "node_modules"), os.path.join(work, "node_modules"))
            ran = subprocess.run(["node", "program.mjs"], cwd=work, capture_output=True, text=True, timeout=60)
        self.assertEqual((ran.returncode, ran.stdout), (0, "[ { age: 41 } ]\n"), ran.stderr)


if __name__ == "__main__":
    unittest.main()
