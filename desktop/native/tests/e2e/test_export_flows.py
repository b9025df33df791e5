"""Exporting in the real window: an aggregation tab's query results written to a CSV file
chosen in the real save dialog, the same results copied into a collection that is
dropped first, after its warning, a shell script's paged result exported whole, and an
empty shell result with Export disabled; the window's minimum width keeps the toolbar wide. Each is
read and worked as a user does (screen.Screen): texts a user sees, real clicks and keys."""
import csv
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from connection_world import choose_file_in_native_dialog  # noqa: E402
from keyboard import window_ids  # noqa: E402
from mongo_driver import run_script, seeding, standin_uri  # noqa: E402
from mongosh_world import PlacedShellWorldCase, place_launcher  # noqa: E402
from plumbing_world import control, page  # noqa: E402
from screen import ON_SCREEN, Screen  # noqa: E402
from signed_in_world import open_shared_world  # noqa: E402

EMAIL = "ada@example.com"
PASSWORD = "export flows pass"
CITIES = ["Oslo", "Rome", "Lima"]
SAVE_TITLE = "Save Export File"
RADIO_LABEL_BOXES = """
const dialogs = document.querySelectorAll('[role="dialog"]');
const group = dialogs[dialogs.length - 1].querySelector('[role="radiogroup"]');
return [...group.children].map((label) => {
  const box = label.getBoundingClientRect();
  return {text: label.textContent.trim(), top: box.top, bottom: box.bottom};
});
"""

# Run with `client` and `args` (mongo_driver.seeding) before the window opens.
SEED = """
const [cities] = args;
await client.db('sales').collection('orders').insertMany(
  Array.from({ length: 120 }, (_, i) => ({ n: i + 1, city: cities[i % 3], amount: (i % 7) + 1 })));
await client.db('sales').collection('orders_copy').insertMany([{ stale: 1 }, { stale: 2 }]);
"""

READ = """
const docs = await client.db('sales').collection(args[0]).find({}).sort({ n: 1 }).toArray();
return docs.map((d) => ({ ...d, _id: String(d._id) }));
"""

AGGREGATION = '[data-testid="aggregation-view"]'
SHELL_VIEW = '[data-testid="shell-view"]'
DIALOG_SCOPE = '[role="dialog"]'
CAPTION = f'{AGGREGATION} [data-testid="pagination-info"]'
# Buttons named by the card title they hold (the scope dialog's choices).
CARDS = ("Query Results Export", "Shell Results Export")

# What a user sees of the last dialog (ON_SCREEN), and its path field's value.
DIALOG = ON_SCREEN + """
const dialog = [...document.querySelectorAll('[role="dialog"]')].pop();
return dialog ? {text: screenText(dialog), path: (dialog.querySelector('#tw-export-path') || {}).value ?? null} : null;
"""

SHELL = ON_SCREEN + """
const view = document.querySelector('[data-testid="shell-view"]');
const seen = (e) => !__seen(e).problem;
const tabs = t.stores.useTabsStore.getState();
const results = t.stores.useQueryResultsStore.getState();
const key = Object.keys(results.documentMetadata[tabs.activeTabId] || {}).find((k) => k.endsWith('SHELL'));
const editor = view && view.querySelector('[contenteditable="true"]');
return view && {
  ready: [...view.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Execute' && !b.disabled && seen(b)),
  caption: seenText(view.querySelector('[data-testid="pagination-info"]')),
  editor: editor ? [...editor.querySelectorAll('.cm-line')].map((l) => l.textContent).join('\\n') : null,
  paginationKey: key ? results.documentMetadata[tabs.activeTabId][key].paginationKey || null : null,
  rows: key ? (results.documents[tabs.activeTabId][key] || []).length : null,
  exportButton: [...view.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Export' && seen(b)),
};
"""

SHELL_EDITOR = f'{SHELL_VIEW} [contenteditable="true"]'
# mongosh's start (node loading the whole shell) on a busy machine
SHELL_WAIT = 120.0

TASKS = "return Object.values(t.stores.useTaskProgressStore.getState().tasks).map((x) => ({type: x.type, status: x.status, error: x.error, result: x.result || null}));"


class ExportFlows(PlacedShellWorldCase, unittest.TestCase):
    """One signed-in window; the tests run in their numbered order on one aggregation tab."""

    @classmethod
    def setUpClass(cls):
        # the shell flows run the stand-in's mongosh, placed where an installed copy lives
        place_launcher()
        cls.world = open_shared_world(EMAIL, PASSWORD, seed=seeding(SEED, CITIES))
        cls.app = cls.world.app
        cls.connection_id = cls.world.connection_id
        cls.screen = Screen(cls.app)
        cls.folder = tempfile.mkdtemp(prefix="export-flows.")

    def read_collection(self, name):
        return run_script(standin_uri(self.world.mongo), READ, name, timeout=60)

    def press(self, name, in_dialog=False):
        """A real click on the enabled button (a scope card by its title) in the last dialog or the aggregation tab."""
        scope = DIALOG_SCOPE if in_dialog else AGGREGATION
        if name in CARDS:
            self.screen.click("button strong", name, scope, 60.0)
        else:
            self.screen.press(name, scope)

    def press_in_shell(self, name):
        self.screen.press(name, SHELL_VIEW, timeout=60.0)

    def shell_button_off(self, name):
        """The shell tab's button is seen, and disabled."""
        self.screen.seen("button", name, SHELL_VIEW)
        return "problem" in self.screen.locate("button", name, SHELL_VIEW, enabled=True)

    def dialog(self, predicate, what, timeout=60.0):
        seen = {}

        def check():
            state = self.app.execute(DIALOG)
            if state:
                seen.update(state)
            return bool(state) and predicate(state)

        if not wait_until(check, timeout, 0.2):
            self.fail(f"{what}; the dialog showed {json.dumps(seen)[:800]}")

    def dialog_tab(self, name):
        self.screen.click(f'{DIALOG_SCOPE} [role="tab"]', name, timeout=60.0)

    def dialog_radio(self, label):
        self.screen.click(f'{DIALOG_SCOPE} button[role="radio"]', label, timeout=60.0)

    def open_query_results_export(self):
        self.press("Export")
        self.dialog(lambda d: "Select Export Scope" in d["text"] and "Export the complete pipeline result" in d["text"], "no scope dialog")
        self.press("Query Results Export", in_dialog=True)
        if not wait_until(lambda: "Fields to Export" in (self.app.execute(DIALOG) or {}).get("text", ""), 60.0, 0.3):
            port = self.app.execute("return window.__tarnwickTest.mongoServiceClient.cachedPort();")
            requests = control(port, "GET", "/__test/requests")
            events = page(self.app, "return t.stores.useActivityCenterStore ? t.stores.useActivityCenterStore.getState().events : null;")
            self.fail(f"the plan did not load: {self.app.execute(DIALOG)}; requests {json.dumps(requests)[-1500:]}; events {events}")
        self.dialog(lambda d: "Total Documents to Export: 120" in d["text"], "the plan's count is not 120")

    def shell(self, predicate, what, timeout=SHELL_WAIT):
        seen = {}

        def check():
            state = page(self.app, SHELL)
            if isinstance(state, dict) and "error" not in state:
                seen.clear()
                seen.update(state)
                return predicate(state)
            return False

        # polled gently: a page busy starting the shell editor answers slowly
        if not wait_until(check, timeout, 1.0):
            self.fail(f"{what}; the shell view showed {json.dumps(seen)[:800]}")
        return seen

    def open_shell_tab(self):
        page(self.app, """t.stores.useTabsStore.getState().addTab({type: 'shell', title: 'shell: sales',
            connectionId: arguments[0], database: 'sales', collection: 'orders'});""", self.connection_id)
        return self.shell(lambda s: s["ready"], "the shell never connected")

    def run_script(self, text, before):
        self.screen.fill(SHELL_EDITOR, text)
        self.shell(lambda s: s["editor"] == text, f"the editor did not take {text!r}", 60.0)
        self.press_in_shell("Execute")
        return self.shell(lambda s: s["paginationKey"] not in (None, before) and s["ready"], f"{text!r} showed no result")

    def export_tasks(self):
        return [t for t in page(self.app, TASKS) if t["type"] == "export"]

    def test_1_query_results_to_a_csv_file_chosen_in_the_save_dialog(self):
        page(self.app, """t.stores.useTabsStore.getState().addTab({type: 'aggregation', title: 'aggregate: orders',
            connectionId: arguments[0], database: 'sales', collection: 'orders'});""", self.connection_id)
        self.screen.wait_text(CAPTION, lambda t: t == "Documents 1 to 50", "the tab showed no page", timeout=60)
        self.open_query_results_export()
        self.dialog_tab("CSV")
        self.dialog(lambda d: "Semicolon" in d["text"], "the CSV options did not show")
        # the chosen separator is marked, and each choice has a line of its own
        self.screen.seen('[role="radio"][data-state="checked"] .tw-radio__dot', scope='[role="dialog"]')
        labels = self.app.execute(RADIO_LABEL_BOXES)
        self.assertGreater(len(labels), 1)
        for above, below in zip(labels, labels[1:]):
            self.assertGreaterEqual(below["top"], above["bottom"] - 0.5, f"{above['text']!r} and {below['text']!r} run together")
        self.screen.picture("export-csv-options")
        target = os.path.join(self.folder, "orders.csv")
        self.press("Choose export location", in_dialog=True)
        saver = wait_until(lambda: window_ids(SAVE_TITLE), 60.0, 0.3)
        self.assertTrue(saver, "no save dialog opened")
        # the name field holds the suggested "export.csv"; a whole path typed there chooses the folder too
        choose_file_in_native_dialog(None, target, first_key="ctrl+a", window=saver[0])
        self.dialog(lambda d: d["path"] == target, "the chosen path did not fill the field")
        self.press("Export", in_dialog=True)
        self.assertTrue(wait_until(lambda: os.path.exists(target), 60.0, 0.2), "no file was written")
        self.assertTrue(wait_until(lambda: any(t["type"] == "export" and t["status"] == "completed" for t in page(self.app, TASKS)), 60.0, 0.3),
                        f"the task did not complete: {page(self.app, TASKS)}")
        with open(target, newline="", encoding="utf-8") as stream:
            rows = list(csv.reader(stream))
        self.assertEqual(rows[0], ["_id", "n", "city", "amount"])
        expected = [[d["_id"], str(d["n"]), d["city"], str(d["amount"])] for d in self.read_collection("orders")]
        self.assertEqual(rows[1:], expected)
        task = next(t for t in page(self.app, TASKS) if t["type"] == "export")
        self.assertEqual((task["result"]["file_path"], task["result"]["file_name"]), (target, "orders.csv"))

    def test_2_query_results_into_a_collection_dropped_first(self):
        self.open_query_results_export()
        self.dialog_tab("Collection")
        self.press("Configure Destination", in_dialog=True)
        self.dialog(lambda d: "INSERTION METHOD" in d["text"] and "Documents to Export:\n120" in d["text"], "no destination dialog")
        database = self.screen.field("Database", DIALOG_SCOPE)
        self.assertTrue(wait_until(lambda: self.app.execute("return [...document.querySelector(arguments[0]).options].some((o) => o.value === 'sales');",
                                                            database), 60.0, 0.3), "no sales database to choose")
        self.screen.choose(database, "sales")
        name = self.screen.field("Collection Name", DIALOG_SCOPE)
        self.screen.fill(name, "system.x")
        self.dialog(lambda d: "Invalid collection name." in d["text"], "a system. name was taken")
        self.screen.fill(name, "orders_copy")
        self.dialog_radio("Drop collection first if it already exists")
        self.press("Export", in_dialog=True)
        self.dialog(lambda d: "Destructive Operation Warning" in d["text"]
                    and "This will permanently drop the destination collection orders_copy" in d["text"], "no warning")
        self.press("Yes, Continue", in_dialog=True)
        expected = [{k: v for k, v in d.items() if k != "_id"} for d in self.read_collection("orders")]
        self.assertTrue(wait_until(lambda: [{k: v for k, v in d.items() if k != "_id"} for d in self.read_collection("orders_copy")] == expected, 60.0, 0.5),
                        f"the copy holds {self.read_collection('orders_copy')[:3]}; tasks {page(self.app, TASKS)}")

    def test_3_a_paged_shell_result_is_exported_whole(self):
        opened = self.open_shell_tab()
        self.assertTrue(opened["editor"].startswith('// Shell Query:\ndb.getCollection("orders").find({});'), opened["editor"])
        self.press_in_shell("Execute")
        shown = self.shell(lambda s: s["paginationKey"] is not None and s["ready"], "the script showed no result")
        self.shell(lambda s: s["caption"] == "Showing 1 to 50 of 120", "the script showed no first page")
        self.assertEqual(shown["rows"], 50)
        finished = len([t for t in self.export_tasks() if t["status"] == "completed"])
        self.press_in_shell("Export")
        self.dialog(lambda d: "Export the cached document results of your executed shell query." in d["text"]
                    and "Shell Results Export" in d["text"], "no shell scope dialog")
        self.press("Shell Results Export", in_dialog=True)
        self.dialog(lambda d: "Total Documents to Export: 120" in d["text"], "the shell plan's count is not 120")
        self.dialog_tab("JSON")
        self.dialog_radio("Export as document array")
        target = os.path.join(self.folder, "shell-orders.json")
        self.screen.fill(f"{DIALOG_SCOPE} #tw-export-path", target, delay_ms=30)
        self.press("Export", in_dialog=True)
        self.assertTrue(wait_until(lambda: len([t for t in self.export_tasks() if t["status"] == "completed"]) > finished, 60.0, 0.3),
                        f"the shell export did not complete: {self.export_tasks()}")
        with open(target, encoding="utf-8") as stream:
            written = json.load(stream)
        expected = self.read_collection("orders")
        self.assertEqual([(d["_id"]["$oid"], d["n"], d["city"], d["amount"]) for d in written],
                         [(d["_id"], d["n"], d["city"], d["amount"]) for d in expected])

    def resize_window(self, width):
        """Asks for the window's width the way a window manager passes on a user's drag (no
        manager runs under Xvfb, so the X window is resized directly); returns the old size."""
        found = window_ids("Tarnwick")
        self.assertTrue(found, "no Tarnwick window to resize")
        before = self.app.execute("return [window.outerWidth, window.outerHeight];")
        for window in found:
            subprocess.run(["xdotool", "windowsize", "--sync", window, str(width), str(before[1])], check=True, timeout=10)
        return before

    @staticmethod
    def x_width(window):
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                  capture_output=True, text=True, check=True, timeout=10).stdout
        return int(dict(line.split("=", 1) for line in geometry.split() if "=" in line)["WIDTH"])

    def test_4_an_empty_shell_result_disables_export(self):
        before = self.shell(lambda s: s["paginationKey"] is not None, "no shell result yet", 60.0)
        self.run_script('db.getCollection("orders").find({ n: { $lt: 0 } })', before["paginationKey"])
        self.shell(lambda s: s["rows"] == 0, "the empty result showed rows")
        self.assertTrue(self.shell(lambda s: s["exportButton"], "the toolbar lost its Export button", 60.0)["exportButton"])
        self.assertTrue(self.shell_button_off("Export"), "Export is enabled without results")

    def test_5_the_window_keeps_its_minimum_width_so_the_toolbar_keeps_export(self):
        # The window's minimum (1024 px) is above the toolbar's 768 px fold: GTK gives the
        # window its minimum back at once after a narrower resize, and the page, after a
        # moment at the asked width, settles at 1024 px with the wide toolbar.
        width, height = self.resize_window(700)
        try:
            settled = lambda: self.app.execute("return [window.outerWidth, window.innerWidth, matchMedia('(min-width: 768px)').matches];")
            self.assertTrue(wait_until(lambda: settled() == [1024, 1024, True], 60.0, 0.2),
                            f"the window did not keep its minimum width: {settled()}")
            # The X server holds the window at its minimum too, so no later configure is on its
            # way to narrow it; the page has drawn frames at that size.
            self.assertTrue(wait_until(lambda: (ids := window_ids("Tarnwick")) and all(self.x_width(w) == 1024 for w in ids), 60.0, 0.2),
                            f"the X window is {[self.x_width(w) for w in window_ids('Tarnwick')]} px wide")
            self.screen.frames_drawn()
            self.assertEqual(settled(), [1024, 1024, True], "the window left its minimum width")
            self.shell(lambda s: s["exportButton"], "the toolbar folded its Export button", 60.0)
            self.assertTrue(self.shell_button_off("Export"), "Export is enabled without results")
        finally:
            self.resize_window(width)
            wait_until(lambda: self.app.execute("return window.outerWidth;") == width, 60.0, 0.2)


if __name__ == "__main__":
    unittest.main()
