"""Export Code in the real window: a typed filter becomes Go driver code in the
export dialog, is copied, and the copied program builds against Debian's Go
driver."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from harness import screenshot_on_failure  # noqa: E402
from plumbing_world import page  # noqa: E402
from signed_in_world import open_shared_world  # noqa: E402
from workspace_world import REPO  # noqa: E402

EMAIL = "lin@example.com"
PASSWORD = "export code pass"
DRIVER_DIR = os.path.join(REPO, "standins", "local-backend")
SEED = """
const { MongoClient } = require('mongodb');
(async () => {
  const client = await MongoClient.connect(process.argv[1]);
  await client.db('shop').collection('orders').insertMany([{ age: 25 }, { age: 41 }]);
  await client.close();
})().catch((e) => { console.error(e); process.exit(1); });
"""

SELECT_ALL = "\ue009a"
BACKSPACE = "\ue003"
ESCAPE = "\ue00c"
QUERY_EDITOR = '//*[@data-testid="collection-view"]//*[@contenteditable="true" and @aria-label="Query"]'

VIEW_TEXT = "const v = document.querySelector('[data-testid=\"collection-view\"]'); return v ? v.innerText : null;"

PRESS = """
const root = arguments[1] ? document.querySelector('[data-testid="export-query-dialog"]')
                          : document.querySelector('[data-testid="collection-view"]');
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

STUB_CLIPBOARD = "window.__copied = null; navigator.clipboard.writeText = async (text) => { window.__copied = text; }; return true;"


class ExportCodeFlows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        def seed(mongo):
            subprocess.run(["node", "-e", SEED, f"mongodb://127.0.0.1:{mongo.port}"], cwd=DRIVER_DIR, check=True, timeout=120)

        cls.world = open_shared_world(EMAIL, PASSWORD, seed=seed)
        cls.app = cls.world.app

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    def tearDown(self):
        screenshot_on_failure(self, self.app)

    def dialog(self, predicate, what, timeout=20.0):
        seen = {}

        def check():
            state = self.app.execute(DIALOG)
            if state:
                seen.update(state)
            return bool(state) and predicate(state)

        self.assertTrue(wait_until(check, timeout, 0.2), f"{what}; the dialog showed {seen!r}")
        return seen

    def press(self, name, in_dialog=False):
        self.assertTrue(wait_until(lambda: self.app.execute(PRESS, name, in_dialog), 15.0, 0.2), f"no enabled {name}")

    def test_export_a_find_as_go_and_copy_it(self):
        page(self.app, """t.stores.useTabsStore.getState().addTab({type: 'collection', title: 'orders',
            connectionId: arguments[0], database: 'shop', collection: 'orders'});""", self.world.connection_id)
        # The tab's first run ends before the editor takes clicks (its overlay covers the view).
        self.assertTrue(wait_until(lambda: "Count Documents" in (self.app.execute(VIEW_TEXT) or ""), 30.0, 0.2),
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

        self.assertTrue(self.app.execute(STUB_CLIPBOARD))
        self.press("Copy code", in_dialog=True)
        self.assertTrue(wait_until(lambda: self.app.execute("return window.__copied;"), 10.0, 0.2), "nothing was copied")
        copied = self.app.execute("return window.__copied;")
        self.assertEqual(copied, state["code"])
        self.assertTrue(wait_until(lambda: "Copied go code to clipboard!" in self.app.execute("return document.body.innerText;"), 10.0, 0.2),
                        "no copy toast")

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


if __name__ == "__main__":
    unittest.main()
