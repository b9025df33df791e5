"""Editing documents in the real window: a document added with 5, 1.5, an ISODate and a
NumberLong keeps int, double, date and long through the dialog's edit and an inline edit
of the date; the document whose _id is "." is fetched, saved and deleted; two documents are
bulk edited (a text that does not read blocks saving), three are deleted from the JSON view,
and a projected query offers no context menu. The driver reads every stored type. Each is read
and worked as a user does (screen.Screen): texts a user sees, real clicks and keys."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from mongo_driver import run_script, standin_uri  # noqa: E402
from page_actions import VIEW_MODE  # noqa: E402
from plumbing_world import page  # noqa: E402
from screen import ON_SCREEN, Screen  # noqa: E402
from signed_in_world import open_shared_world  # noqa: E402

EMAIL = "grace@example.com"
PASSWORD = "document flows pass"

# args: database, collection, then "read", or "seed" with documents as canonical Extended JSON.
DRIVER = """
const [db, coll, what, docs] = args;
const c = client.db(db).collection(coll);
if (what !== 'seed') return EJSON.serialize(await c.find({}, { promoteValues: false }).toArray(), { relaxed: false });
await c.deleteMany({});
const seeded = EJSON.deserialize(docs, { relaxed: false });
if (seeded.length) await c.insertMany(seeded);
"""

# What a user sees: the open dialogs, the document menu, the page, the JSON and tree views
# (ON_SCREEN: texts drawn where a user sees them).
STATE = ON_SCREEN + """
const dialogs = [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')];
const menu = document.querySelector('[data-testid="document-context-menu"]');
return {
  dialog: dialogs.map((d) => screenText(d)).join(' | '),
  menu: !!menu && !__seen(menu).problem,
  body: screenText(document.body),
  json: seenText(document.querySelector('[data-testid="result-json"]')),
  tree: seenText(document.querySelector('[data-testid="result-tree"]')),
};
"""
DIALOGS_AND_MENUS = '[role="dialog"], [role="alertdialog"], [role="menu"]'


class DocumentFlows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world = open_shared_world(EMAIL, PASSWORD)
        cls.app = cls.world.app
        cls.connection_id = cls.world.connection_id
        cls.screen = Screen(cls.app)

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    def driver(self, collection, what="read", docs=None):
        found = run_script(standin_uri(self.world.mongo), DRIVER, "edits", collection, what, docs, timeout=60)
        return found if what == "read" else None

    def state(self, predicate, what, timeout=60.0):
        seen = {}

        def check():
            seen.update(self.app.execute(STATE))
            return predicate(seen)

        if not wait_until(check, timeout, 0.2):
            self.fail(f"{what}; saw {json.dumps({k: str(v)[:800] for k, v in seen.items()})}")
        return seen

    def click(self, text, scope=DIALOGS_AND_MENUS):
        """A real click on the enabled button or menu entry named text in the last open dialog or menu (or scope)."""
        self.screen.click('button, [role="menuitem"]', text, scope, 60.0, enabled=True)

    def set_text(self, selector, value):
        """Replaces a field's text with real keys (quick ones: a whole document is typed)."""
        self.screen.fill(selector, value, delay_ms=30)

    def fire(self, selector, what, ctrl=False):
        """A real click, Ctrl+click, double click or context click on what a user sees."""
        if what == "contextmenu":
            self.screen.context_click(selector, timeout=60)
        elif what == "dblclick":
            self.screen.double_click(selector, timeout=60)
        else:
            self.screen.click(selector, timeout=60, hold="ctrl" if ctrl else None)

    def exists(self, selector):
        self.screen.seen(selector, timeout=60)

    def open_tab(self, collection, view):
        page(self.app, """const tabs = t.stores.useTabsStore.getState();
            for (const tab of [...tabs.tabs]) tabs.removeTab(tab.id);
            t.stores.useTabsStore.getState().addTab({type: 'collection', title: arguments[1],
            connectionId: arguments[0], database: 'edits', collection: arguments[1]});""", self.connection_id, collection)
        self.screen.choose(VIEW_MODE, view)

    def refresh(self):
        self.click("Refresh", scope='[data-testid="collection-view"]')

    def types_of(self, collection):
        [document] = self.driver(collection)
        return {key: next(iter(value)) if isinstance(value, dict) else type(value).__name__ for key, value in document.items()}

    def test_1_add_edit_and_inline_edit_keep_the_types(self):
        self.driver("typed", "seed", [])
        self.open_tab("typed", "tree")
        self.state(lambda s: "No documents found" in s["body"], "the empty collection showed no hint")
        self.fire('[data-testid="no-documents"]', "contextmenu")
        self.click("Add Document")
        self.state(lambda s: "Add Document" in s["dialog"], "no Add Document dialog")
        self.set_text('[data-testid="document-editor"]', '{"a": 5, "b": 1.5, "c": ISODate("2024-01-02"), "d": NumberLong("9007199254740993")}')
        self.click("Save")
        self.state(lambda s: "Add Document" not in s["dialog"], "the dialog stayed open")
        expected = {"_id": "$oid", "a": "$numberInt", "b": "$numberDouble", "c": "$date", "d": "$numberLong"}
        self.assertEqual(self.types_of("typed"), expected)
        [stored] = self.driver("typed")
        self.assertEqual(stored["c"], {"$date": {"$numberLong": "1704153600000"}})
        self.assertEqual(stored["d"], {"$numberLong": "9007199254740993"})

        self.refresh()
        self.fire('[data-testid="result-tree"] tr[data-path="0"]', "contextmenu")
        self.click("Edit")
        self.state(lambda s: "Edit Document" in s["dialog"], "no Edit Document dialog")
        text = self.app.execute("return document.querySelector('[data-testid=\"document-editor\"]').value;")
        self.assertIn('NumberLong("9007199254740993")', text)
        self.set_text('[data-testid="document-editor"]', text.replace('"a": 5', '"a": 6'))
        self.click("Save")
        self.state(lambda s: "Edit Document" not in s["dialog"], "the edit dialog stayed open")
        self.assertEqual(self.types_of("typed"), expected)
        self.assertEqual(self.driver("typed")[0]["a"], {"$numberInt": "6"})

        self.fire('[data-testid="result-tree"] tr[data-path="0"]', "click")
        self.fire('[data-testid="result-tree"] tr[data-path="0.c"] td:nth-child(2)', "dblclick")
        self.set_text('[data-testid="result-tree"] input[aria-label="Edit value"]', '2024-03-04')
        self.click("Save", scope='[data-testid="result-tree"]')
        self.assertTrue(wait_until(lambda: self.driver("typed")[0]["c"] == {"$date": {"$numberLong": "1709510400000"}}, 60.0, 0.3),
                        f"the inline edit stored {self.driver('typed')[0]['c']}")
        self.assertEqual(self.types_of("typed"), expected)

    def test_2_the_document_whose_id_is_a_dot(self):
        self.driver("dots", "seed", [{"_id": ".", "v": {"$numberInt": "1"}}])
        self.open_tab("dots", "table")
        self.click("Edit Document", scope='[data-testid="result-table"]')
        self.state(lambda s: "Edit Document" in s["dialog"], "the document was not fetched for editing")
        self.set_text('[data-testid="document-editor"]', '{"v": 2}')
        self.click("Save")
        self.assertTrue(wait_until(lambda: self.driver("dots") == [{"_id": ".", "v": {"$numberInt": "2"}}], 60.0, 0.3), self.driver("dots"))
        self.click("Delete Document", scope='[data-testid="result-table"]')
        self.click("Delete Document", scope='[role="dialog"], [role="alertdialog"]')
        self.assertTrue(wait_until(lambda: self.driver("dots") == [], 60.0, 0.3), self.driver("dots"))

    def test_3_bulk_edit_delete_three_and_no_menu_with_a_projection(self):
        self.driver("bulk", "seed", [{"_id": f"d{i}", "n": {"$numberInt": str(i)}} for i in range(1, 4)])
        self.open_tab("bulk", "tree")
        self.exists('[data-testid="result-tree"] tr[data-path="2"]')
        self.fire('[data-testid="result-tree"] tr[data-path="0"]', "click")
        self.fire('[data-testid="result-tree"] tr[data-path="1"]', "click", ctrl=True)
        self.fire('[data-testid="result-tree"] tr[data-path="1"]', "contextmenu")
        self.click("Bulk Edit 2 Selected")
        self.state(lambda s: "Bulk Edit 2 Documents - edits.bulk" in s["dialog"], "no bulk edit dialog")
        self.click("Expand All")
        self.set_text('[data-testid="bulk-edit-entry-0"] textarea', '{"n": 10}')
        self.set_text('[data-testid="bulk-edit-entry-1"] textarea', '{"n": }')
        state = self.state(lambda s: "1 error" in s["dialog"], "the bad text was not counted")
        self.screen.seen("button", "Save 2 Changes", '[role="dialog"]')
        self.assertIn("problem", self.screen.locate("button", "Save 2 Changes", '[role="dialog"]', enabled=True),
                      "saving was allowed with an error")
        self.set_text('[data-testid="bulk-edit-entry-1"] textarea', '{"n": 20.5}')
        self.click("Save 2 Changes")
        self.state(lambda s: "Bulk Edit" not in s["dialog"], f"the bulk edit stayed open: {state['dialog'][:200]}")
        stored = {d["_id"]: d["n"] for d in self.driver("bulk")}
        self.assertEqual(stored, {"d1": {"$numberInt": "10"}, "d2": {"$numberDouble": "20.5"}, "d3": {"$numberInt": "3"}})

        self.screen.choose(VIEW_MODE, "json")
        self.state(lambda s: '"d3"' in s["json"], "the JSON view showed nothing")
        self.screen.click_into('[data-testid="result-json"]')
        self.screen.keys("ctrl+a")
        self.state(lambda s: "3 documents selected" in s["body"], "Ctrl+A selected nothing")
        self.click("Delete", scope='[data-testid="json-actions"]')
        self.state(lambda s: "Delete 3 Documents" in s["dialog"] and "#3" in s["dialog"], "no Delete 3 Documents dialog")
        self.click("Delete 3 Documents")
        self.assertTrue(wait_until(lambda: self.driver("bulk") == [], 60.0, 0.3), self.driver("bulk"))

        self.driver("bulk", "seed", [{"_id": "p1", "n": {"$numberInt": "1"}}])
        self.screen.choose(VIEW_MODE, "tree")
        page(self.app, "t.stores.useQuerySyncStore.getState().updateTextQuery(arguments[0], {projection: '{n: 1}'});",
             self.app.execute("return window.__tarnwickTest.stores.useTabsStore.getState().activeTabId;"))
        self.click("Execute", scope='[data-testid="collection-view"]')
        self.exists('[data-testid="result-tree"] tr[data-path="0"]')
        self.fire('[data-testid="result-tree"] tr[data-path="0"]', "contextmenu")
        self.assertFalse(self.app.execute(STATE)["menu"], "a projected result offered the document menu")


if __name__ == "__main__":
    unittest.main()
