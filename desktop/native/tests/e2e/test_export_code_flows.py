"""Export Code in the real window: a typed filter becomes Go driver code in the
export dialog, is copied, and the copied program builds against Debian's Go
driver; a two-stage pipeline of the aggregation view becomes a Node.js program
that, copied, runs against the MongoDB stand-in and prints the pipeline's result."""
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
from signed_in_world import open_shared_world  # noqa: E402
from workspace_world import REPO  # noqa: E402

EMAIL = "lin@example.com"
PASSWORD = "export code pass"
# Run with `client` and `args` (mongo_driver.seeding) before the window opens.
SEED = """
await client.db('shop').collection('orders').insertMany([{ age: 25 }, { age: 41 }]);
"""

SELECT_ALL = "\ue009a"
BACKSPACE = "\ue003"
ESCAPE = "\ue00c"
STAGE_EDITOR = '//*[@data-testid="aggregation-view"]//*[@contenteditable="true" and @aria-label="Aggregation stage query"]'
QUERY_EDITOR = '//*[@data-testid="collection-view"]//*[@contenteditable="true" and @aria-label="Query"]'

VIEW_TEXT = "const v = document.querySelector('[data-testid=\"collection-view\"]'); return v ? v.innerText : null;"

# arguments[2]: the view's test id when not the collection view
PRESS = """
const root = arguments[1] ? document.querySelector('[data-testid="export-query-dialog"]')
                          : document.querySelector(`[data-testid="${arguments[2] || 'collection-view'}"]`);
const button = root && [...root.querySelectorAll('button')].find((b) =>
  b.textContent.trim() === arguments[0] || b.getAttribute('aria-label') === arguments[0]);
if (!button || button.disabled) return false;
button.click();
return true;
"""

DIALOG = """
const dialog = document.querySelector('[data-testid="export-query-dialog"]');
if (!dialog) return null;
const code = dialog.querySelector('[data-testid="export-code-output"]');
return {
  text: dialog.innerText,
  code: code ? [...code.querySelectorAll('.tw-export-code__line')].map((l) => [...l.childNodes]
    .filter((n) => !(n.classList && n.classList.contains('tw-export-code__number'))).map((n) => n.textContent).join('')).join('\\n') : '',
  language: code ? code.getAttribute('data-language') : '',
};
"""

CHOOSE = """
const dialog = document.querySelector('[data-testid="export-query-dialog"]');
const select = dialog.querySelector('#export-code-language');
Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, arguments[0]);
select.dispatchEvent(new Event('change', {bubbles: true}));
return select.value;
"""

TICK = """
const box = document.querySelector('[data-testid="export-query-dialog"] #' + arguments[0]);
if (!box) return false;
box.click();
return box.checked;
"""

STAGE_TEXT = """
const editor = document.querySelector('[data-testid="aggregation-view"] [contenteditable="true"][aria-label="Aggregation stage query"]');
return editor ? [...editor.querySelectorAll('.cm-line')].map((l) => l.textContent).join('\\n') : null;
"""

SELECT_OPERATOR = """
const field = document.querySelector('[data-testid="aggregation-view"] select[aria-label="Stage operator"]');
if (!field) return false;
Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(field, arguments[0]);
field.dispatchEvent(new Event('change', {bubbles: true}));
return field.value;
"""

CAPTION = """
const view = document.querySelector('[data-testid="aggregation-view"]');
return view ? ((view.querySelector('[data-testid="pagination-info"]') || {}).textContent || '') : null;
"""

STUB_CLIPBOARD = "window.__copied = null; navigator.clipboard.writeText = async (text) => { window.__copied = text; }; return true;"


class ExportCodeFlows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world = open_shared_world(EMAIL, PASSWORD, seed=seeding(SEED))
        cls.app = cls.world.app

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
        self.assertTrue(wait_until(lambda: self.app.execute(PRESS, name, in_dialog, view), 60.0, 0.2), f"no enabled {name}")

    def copy_code(self, language):
        self.assertTrue(self.app.execute(STUB_CLIPBOARD))
        self.press("Copy code", in_dialog=True)
        self.assertTrue(wait_until(lambda: self.app.execute("return window.__copied;"), 60.0, 0.2), "nothing was copied")
        self.assertTrue(wait_until(lambda: f"Copied {language} code to clipboard!" in self.app.execute("return document.body.innerText;"),
                                   60.0, 0.2), "no copy toast")
        return self.app.execute("return window.__copied;")

    def write_stage(self, text):
        editor = self.app.find(STAGE_EDITOR)
        self.app.click(editor)
        self.app.send_keys(editor, SELECT_ALL)
        self.app.send_keys(editor, BACKSPACE + text + ESCAPE)
        self.assertTrue(wait_until(lambda: self.app.execute(STAGE_TEXT) == text, 60.0, 0.2),
                        f"the stage editor shows {self.app.execute(STAGE_TEXT)!r}, not {text!r}")

    def test_export_a_find_as_go_and_copy_it(self):
        page(self.app, """t.stores.useTabsStore.getState().addTab({type: 'collection', title: 'orders',
            connectionId: arguments[0], database: 'shop', collection: 'orders'});""", self.world.connection_id)
        # The tab's first run ends before the editor takes clicks (its overlay covers the view).
        self.assertTrue(wait_until(lambda: "Count Documents" in (self.app.execute(VIEW_TEXT) or ""), 60.0, 0.2),
                        f"the first run showed {self.app.execute(VIEW_TEXT)!r}")
        editor = self.app.find(QUERY_EDITOR)
        self.app.click(editor)
        self.app.send_keys(editor, SELECT_ALL)
        self.app.send_keys(editor, BACKSPACE + "{ age: { $gt: 30 } }" + ESCAPE)

        self.press("Export Code")
        state = self.dialog(lambda d: d["language"] == "python", "the dialog did not open on Python")
        self.assertIn("Export Query to Language", state["text"])
        self.assertIn("Generated code for your current query. Select a language and options.", state["text"])
        self.assertEqual(self.app.execute(CHOOSE, "go"), "go")
        self.assertTrue(self.app.execute(TICK, "export-code-imports"))
        self.assertTrue(self.app.execute(TICK, "export-code-drivers"))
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
        self.app.execute(PRESS, "Close dialog", True, None)
        self.assertTrue(wait_until(lambda: self.app.execute(DIALOG) is None, 60.0, 0.2), "the export dialog stayed open")
        page(self.app, """t.stores.useTabsStore.getState().addTab({type: 'aggregation', title: 'aggregate: orders',
            connectionId: arguments[0], database: 'shop', collection: 'orders'});""", self.world.connection_id)
        self.assertTrue(wait_until(lambda: (self.app.execute(CAPTION) or "").startswith("Documents 1 to"), 60.0, 0.2),
                        f"the first run showed {self.app.execute(CAPTION)!r}")
        self.press("Add Stage", view="aggregation-view")
        self.write_stage("{ age: { $gt: 30 } }")
        self.press("Add Stage", view="aggregation-view")
        self.assertEqual(self.app.execute(SELECT_OPERATOR, "$project"), "$project")
        self.write_stage("{ _id: 0, age: 1 }")

        self.press("Export Code", view="aggregation-view")
        self.dialog(lambda d: d["language"] == "python", "the dialog did not open on Python")
        self.assertEqual(self.app.execute(CHOOSE, "nodejs"), "nodejs")
        self.assertTrue(self.app.execute(TICK, "export-code-imports"))
        self.assertTrue(self.app.execute(TICK, "export-code-drivers"))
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
