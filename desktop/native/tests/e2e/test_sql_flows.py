"""SQL to Mongo in the real window: a join typed with real keys runs, pages to its second
page and translates into a $lookup pipeline; "Copy Command" puts the command on the X
clipboard; "Features" shows the backend's supported features and limitations; a detected
table's schema loads for suggestions; typing beside shown results keeps up with the keys; a
.sql file loads into the editor and Reset Query brings back the default statement. Each is read and
worked as a user does (screen.Screen): texts a user sees, real clicks and keys."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from harness import screenshot_on_failure, wait_for_view  # noqa: E402
from keyboard import focus, press as press_keys, window_ids  # noqa: E402
from mongo_driver import seeding  # noqa: E402
from plumbing_world import page  # noqa: E402
from screen import ON_SCREEN, WRITES_PER_TYPING_PAUSE, Screen  # noqa: E402
from signed_in_world import open_shared_world  # noqa: E402

EMAIL = "edgar@example.com"
PASSWORD = "sql flows pass"
ORDERS = 60

# Run with `client` and `args` (mongo_driver.seeding) before the window opens.
SEED = """
const shop = client.db('shop');
await shop.collection('users').insertMany([{ _id: 1, name: 'ana' }, { _id: 2, name: 'bo' }, { _id: 3, name: 'cy' }]);
await shop.collection('orders').insertMany(
  Array.from({ length: args[0] }, (_, i) => ({ n: i + 1, user_id: (i % 3) + 1, item: 'item' + (i + 1) })));
"""

SQL_VIEW = '[data-testid="sql-view"]'
EDITOR = f'{SQL_VIEW} [data-testid="sql-editor"]'
# What a user sees of the SQL tab (ON_SCREEN: texts drawn where a user sees them); the editor's
# lines are its own value.
VIEW = ON_SCREEN + """
const view = document.querySelector('[data-testid="sql-view"]');
if (!view) return null;
const editor = view.querySelector('[data-testid="sql-editor"]');
const overlay = view.querySelector('.tw-loading-overlay');
return {
  caption: seenText(view.querySelector('[data-testid="pagination-info"]')),
  text: screenText(view),
  editor: editor ? [...editor.querySelectorAll('.cm-line')].map((l) => l.textContent).join('\\n') : null,
  loading: !!overlay && !__seen(overlay).problem,
  error: seenText(view.querySelector('[data-testid="sql-error"]')),
  dialog: screenText([...document.querySelectorAll('[role="dialog"]')].pop() || null),
  command: screenText(document.querySelector('[data-testid="sql-translation-command"]')),
};
"""
LOAD_SCHEMA = "Load schema for auto-complete"
# How long typed text takes to show is printed as a figure, not held to a limit: a busy machine
# stretches it. The store's writes, against the pauses the page saw between keys, show whether keys
# are handed on one by one.
JOIN = "SELECT u.name, o.item, o.n FROM users u JOIN orders o ON u._id = o.user_id ORDER BY o.n"


def x_clipboard():
    try:
        return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True, timeout=5).stdout
    except (OSError, subprocess.TimeoutExpired):
        return ""


class SqlFlows(unittest.TestCase):
    """One signed-in window; the tests run in their numbered order on one SQL tab."""

    @classmethod
    def setUpClass(cls):
        cls.world = open_shared_world(EMAIL, PASSWORD, seed=seeding(SEED, ORDERS))
        cls.app = cls.world.app
        cls.connection_id = cls.world.connection_id
        cls.screen = Screen(cls.app)

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    def tearDown(self):
        screenshot_on_failure(self, self.app)

    def view(self, predicate, what, timeout=60.0):
        return wait_for_view(self, self.app, VIEW, predicate, what, timeout)

    def press(self, name):
        """A real click on the SQL tab's enabled button."""
        self.screen.press(name, SQL_VIEW)

    def press_seen(self, name):
        """A real click on the enabled button in the last dialog, or in the SQL tab when none is open."""
        # a dialog a user sees (one closing may still be in the page, faded or outside the window)
        open_dialog = "problem" not in self.screen.locate('[role="dialog"]')
        self.screen.press(name, '[role="dialog"]' if open_dialog else SQL_VIEW)

    def escape(self):
        """Escape as a real key press: the dialogs close on it."""
        self.screen.keys("Escape")

    def type_statement(self, text):
        """Replaces the editor's text with real keys (Screen.fill), then Escape for any completion list."""
        self.screen.fill(EDITOR, text)
        self.screen.keys("Escape")

    def test_1_a_join_runs_and_pages(self):
        page(self.app, """t.stores.useTabsStore.getState().addTab({type: 'sql-to-mongo', title: 'SQL to Mongo: shop',
            connectionId: arguments[0], database: 'shop', collection: ''});""", self.connection_id)
        self.view(lambda v: v["editor"] is not None and "SELECT * FROM users;" in v["editor"], "the tab did not open with the default statement")
        self.type_statement(JOIN)
        self.view(lambda v: v["editor"] == JOIN, "the editor did not take the statement", 60.0)
        self.view(lambda v: "→ users" in v["text"] and "→ orders" in v["text"], "the tables were not detected")
        self.press("Execute")
        first = self.view(lambda v: v["caption"] == "Showing 1 to 50" and not v["loading"], "the join showed no first page", 60.0)
        self.assertIn('"item1"', first["text"])
        self.assertIn('"ana"', first["text"])
        self.press("Next page")
        second = self.view(lambda v: v["caption"] == "Showing 51 to 60" and not v["loading"], "no second page", 60.0)
        self.assertIn('"item51"', second["text"])
        # the JSON view renders only the lines in sight; the page's rows are read from the store
        rows = self.app.execute("""const s = window.__tarnwickTest.stores;
            const tab = s.useTabsStore.getState().activeTabId;
            return s.useQueryResultsStore.getState().documents[tab].SQL_RESULT.map((d) => d.n);""")
        self.assertEqual(rows, list(range(51, ORDERS + 1)))
        self.assertEqual(second["error"], "")

    def test_2_the_join_translates_to_a_lookup(self):
        self.press("Translate Query")
        shown = self.view(lambda v: "SQL to MongoDB Translation" in v["dialog"] and "$lookup" in v["command"], "no translation dialog")
        self.assertIn('db.users.aggregate', shown["command"])
        self.assertIn('from: "orders"', shown["command"])
        self.assertIn("AGGREGATE", shown["dialog"])
        self.assertIn("Copy Command", shown["dialog"])

    def test_3_copy_command_reaches_the_clipboard(self):
        self.view(lambda v: "$lookup" in v["command"], "the translation dialog is not open")
        # the command as the dialog's code view shows it, line by line (its gutter left out)
        command = self.app.execute("""return [...document.querySelectorAll('[data-testid="sql-translation-command"] .cm-line')]
            .map((line) => line.textContent).join('\\n');""")
        self.assertIn("$lookup", command)
        self.press_seen("Copy Command")
        self.view(lambda v: "Copied!" in v["dialog"], "Copy Command never said Copied!")
        self.assertTrue(wait_until(lambda: x_clipboard().strip() == command.strip(), 60.0, 0.2),
                        f"the X clipboard holds {x_clipboard()[:200]!r}, the dialog shows {command[:200]!r}")
        self.escape()
        self.view(lambda v: "SQL to MongoDB Translation" not in v["dialog"], "the translation dialog did not close")

    def test_4_features_show_the_limitations(self):
        self.press_seen("Features")
        shown = self.view(lambda v: "Supported SQL Features" in v["dialog"], "no features dialog")
        for part in ("Supported Operations", "Detailed Features by Operation"):
            self.assertIn(part, shown["dialog"])
        # the rest is below the dialog's fold: the wheel brings each part into sight, as a user scrolls
        self.screen.seen('[role="dialog"] h4', "Data Types & Conversion")
        self.screen.seen('[role="dialog"] h4', "Current Limitations")
        self.screen.seen('[role="dialog"] li', "One statement at a time")
        self.escape()
        self.view(lambda v: "Supported SQL Features" not in v["dialog"], "the features dialog did not close")

    def test_5_a_detected_table_loads_its_schema(self):
        self.view(lambda v: "Schema Auto-Complete" in v["text"], "no schema panel for the detected tables")
        # the users card comes first: its button is the first of that name
        self.press_seen(LOAD_SCHEMA)
        card = self.view(lambda v: "1 loaded" in v["text"], "the panel does not count the loaded schema")
        users = self.screen.read('[data-testid="sql-schema-u"]')
        # users holds _id and name
        self.assertIn("2 fields available for auto-complete", users)
        self.assertIn("Refresh schema", users)
        self.assertNotIn("Failed to load schema", card["text"])

    def test_6_typing_beside_results_keeps_up(self):
        """71 characters typed in about a second by real keys beside shown results reach the tab store
        once per pause, not once a key, and Translate clicked as soon as they show translates the whole
        statement."""
        window = wait_until(lambda: window_ids("Tarnwick"), 60.0, 0.2)[0]
        focus(window)
        press_keys("Escape")  # a dialog a test before may have left open
        self.view(lambda v: v["dialog"] == "" and v["caption"] == "Showing 51 to 60", "the results were not in sight")
        suffix = " -- " + "typing beside the results must keep up".ljust(67, "x")[:67]
        self.assertEqual(len(suffix), 71)
        # where Translate is, found before the keys so the click follows the last one at once
        translate_at = self.screen.point('[data-testid="sql-view"] button', "Translate Query")
        self.screen.click_into(EDITOR)
        press_keys("ctrl+End")
        took, lag_ms, writes, pauses = self.screen.type_then_click('[data-testid="sql-view"] [data-testid="sql-editor"]', suffix,
                                                           "useTabsStore", translate_at)
        print(f"[FIGURE] SQL editor: 71 characters typed in {took:.2f} s showed {lag_ms:.0f} ms after the last key "
              f"({writes} tab store writes meanwhile, {pauses} pauses between keys; {self.screen.typed_key_lags()})", flush=True)
        self.assertLessEqual(writes, WRITES_PER_TYPING_PAUSE * (pauses + 1), "the tab store was written as the keys came")
        statement = JOIN + suffix
        self.view(lambda v: v["editor"] == statement, "the editor lost typed characters")
        translated = self.view(lambda v: "SQL to MongoDB Translation" in v["dialog"] and "$lookup" in v["command"],
                               "Translate showed no translation")
        original = self.app.execute("""return [...document.querySelectorAll('[data-testid="sql-translation-original"] .cm-line')]
            .map((line) => line.textContent).join('\\n');""")
        self.assertEqual(original, statement, translated["dialog"][:300])
        self.escape()
        self.view(lambda v: "SQL to MongoDB Translation" not in v["dialog"], "the translation dialog did not close")

    def test_7_a_sql_file_loads_and_reset_brings_back_the_default(self):
        self.escape()
        statement = "SELECT o.item FROM orders o WHERE o.n < 3"
        path = os.path.join(os.path.expanduser("~"), "two_orders.sql")
        with open(path, "w", encoding="utf-8") as stream:
            stream.write(statement)
        # Load File's input takes the file (Screen.pick_file: a driven window shows no chooser); the
        # menu entry a user picks is seen first
        self.screen.click('[data-testid="sql-view"] button', text="More")
        self.screen.pick_file('[data-testid="query-file-input"]', path, '[role="menuitem"]', "Load File",
                              input_scope='[data-testid="sql-view"]')
        self.screen.keys("Escape")
        self.screen.wait_text('[data-testid="sql-view"] [data-testid="sql-editor"] .cm-line', lambda t: t == statement,
                              "the file's statement did not reach the editor")
        self.view(lambda v: v["editor"] == statement, "the editor holds more than the file's statement")
        self.screen.shows("File loaded successfully", timeout=60.0)
        self.view(lambda v: "→ orders" in v["text"] and "→ users" not in v["text"], "the loaded statement's table was not detected")
        self.press("Execute")
        self.view(lambda v: v["caption"] == "Showing 1 to 2" and not v["loading"], "the loaded statement did not run")

        page(self.app, "t.dismissToasts();")
        self.screen.click('[data-testid="sql-view"] button', text="More")
        self.screen.click('[role="menuitem"]', text="Reset Query")
        self.view(lambda v: v["editor"] is not None and v["editor"].endswith("SELECT * FROM users;")
                  and v["editor"].startswith("-- Write one SQL statement"), "Reset Query did not bring back the default statement")
        self.screen.picture("sql-reset")


if __name__ == "__main__":
    unittest.main()
