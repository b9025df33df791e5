"""A database's schema and a collection's indexes in the real window: the analyzer infers
orders.customer_id -> customers._id and shows it in both views; indexes are created, listed
with their sizes, edited, searched and dropped by a name that holds "#"; an index on the
fields "1" and "0" (hashed) is edited with its keys in their order and its hashed kind shown. Each is
read and worked as a user does (screen.Screen): texts a user sees, real clicks and keys."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import screenshot_on_failure  # noqa: E402
from mongo_driver import seeding  # noqa: E402
from plumbing_world import page  # noqa: E402
from screen import ON_SCREEN, Screen  # noqa: E402
from signed_in_world import TabViewSteps, open_shared_world  # noqa: E402

EMAIL = "edsger@example.com"
PASSWORD = "schema index flows pass"

# Run with `client` and `args` (mongo_driver.seeding) before the window opens.
SEED = """
const crm = client.db('crm');
const customers = await crm.collection('customers').insertMany([{ name: 'Ada' }, { name: 'Bela' }, { name: 'Chidi' }]);
const ids = Object.values(customers.insertedIds);
await crm.collection('orders').insertMany(ids.flatMap((customer_id, i) =>
  [{ customer_id, total: i + 1, a: i, b: i, c: i, d: i }, { customer_id, total: i + 2, a: i + 10, b: i, c: i, d: i }]));
"""

# What the active tab shows a user (ON_SCREEN: texts drawn where a user sees them; the diagram's
# nodes seen, its edges and the index rows drawn in view). An edge is a stroked path whose box
# has no height when it runs level: it is drawn when its stroke shows inside the diagram.
VIEW = ON_SCREEN + """
const lineDrawn = (edge) => {
  const path = edge.querySelector('.react-flow__edge-path') || edge;
  const style = getComputedStyle(path);
  if (__undrawn(path) || style.stroke === 'none') return false;
  const box = path.getBoundingClientRect(), clip = __clipOf(path);
  const half = (Number.parseFloat(style.strokeWidth) || 1) / 2;
  return box.width + 2 * half >= 1 && box.height + 2 * half >= 1 && box.right + half > clip.left &&
    box.left - half < clip.right && box.bottom + half > clip.top && box.top - half < clip.bottom;
};
const view = [...document.querySelectorAll('[data-testid^="tab-view-"]')].find((v) => !v.hidden);
if (!view) return null;
const details = view.querySelector('[data-testid="schema-table-details"] h3');
return {
  text: screenText(view),
  summary: seenText(view.querySelector('[data-testid="schema-summary"]')),
  edges: [...view.querySelectorAll('.react-flow__edge')].filter(lineDrawn).length,
  nodes: [...view.querySelectorAll('[data-testid^="schema-node-"]')].filter((n) => !__seen(n).problem).length,
  details: details && !__seen(details).problem ? details.innerText : null,
  rows: [...view.querySelectorAll('tr[data-index]')].filter(__drawn)
    .map((r) => [...r.querySelectorAll('td')].slice(0, 5).map((c) => c.innerText.trim())),
  dialog: screenText([...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')].pop() || null),
};
"""

LIST_INDEXES = "return await t.mongoServiceClient.listIndexes(arguments[0], 'crm', 'orders');"


class SchemaIndexFlows(TabViewSteps, unittest.TestCase):
    """One signed-in window; the tests run in their numbered order."""
    VIEW = VIEW

    @classmethod
    def setUpClass(cls):
        # the analyzer runs only for a connection the user has open
        cls.world = open_shared_world(EMAIL, PASSWORD, seed=seeding(SEED), opening="selectConnection")
        cls.app = cls.world.app
        cls.connection_id = cls.world.connection_id
        cls.screen = Screen(cls.app)

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    def setUp(self):
        page(self.app, "t.dismissToasts(); return true;")

    def tearDown(self):
        screenshot_on_failure(self, self.app)

    # -- helpers

    def open_tab(self, kind, title, collection=""):
        page(self.app, """t.stores.useTabsStore.getState().addTab({type: arguments[0], title: arguments[1],
            connectionId: arguments[2], database: 'crm', collection: arguments[3]});""", kind, title, self.connection_id, collection)

    def index_names(self):
        return [index["name"] for index in page(self.app, LIST_INDEXES, self.connection_id)]

    # -- the schema analyzer

    def test_1_schema_of_orders_and_customers(self):
        self.open_tab("schema-analyzer", "Schema Analyzer: crm")
        state = self.view(lambda v: v["summary"].startswith("2 collections"), "the first run showed no schema", 60.0)
        self.assertRegex(state["summary"], r"^2 collections · \d+ top-level fields · 1 inferred relationships$")
        self.assertIn("many-to-one · Inferred", self.view(lambda v: "Inferred" in v["text"], "no relationship listed")["text"])
        self.press("Regenerate")
        self.view(lambda v: "Regenerating..." in v["text"] or v["summary"] == state["summary"], "Regenerate did nothing")
        self.view(lambda v: v["summary"] == state["summary"] and "Regenerate" in v["text"], "the regenerated schema differs")

        self.press("Design View")
        state = self.view(lambda v: v["nodes"] == 2 and v["edges"] == 1, "the diagram did not show two tables and one edge")
        self.assertIn("2 shown · 1 relationships", state["text"])

        self.press("Inspect orders fields")
        state = self.view(lambda v: v["details"] == "orders", "Inspect did not open orders in the table view")
        self.assertIn("customer_id", state["text"])
        self.assertIn("FK", state["text"])

    # -- indexes

    def test_2_create_a_compound_index(self):
        self.open_tab("indexes", "Indexes - orders", "orders")
        self.view(lambda v: any(r[0] == "_id_" for r in v["rows"]), "the list never showed _id_")
        self.press("Create Index")
        self.fill([["Index field 1", "a"]])
        self.press("Add Field", True)
        self.fill([["Index field 2", "b"], ["Type or direction for index field 2", "-1"]])
        self.press("Create Index", True)
        state = self.view(lambda v: any(r[0] == "a_1_b_-1" for r in v["rows"]), "the new index was not listed")
        row = next(r for r in state["rows"] if r[0] == "a_1_b_-1")
        self.assertEqual(row[1], "compound")
        self.assertRegex(row[3], r"^\d+(\.\d)? (B|KB|MB)$")
        listed = page(self.app, LIST_INDEXES, self.connection_id)
        self.assertEqual(next(i for i in listed if i["name"] == "a_1_b_-1")["key_pattern"], [["a", 1], ["b", -1]])

    def test_3_edit_its_ttl(self):
        self.press("Edit index a_1_b_-1")
        self.fill([["TTL (Optional)", "3600"]])
        self.press("Update Index", True)
        self.view(lambda v: any(r[0] == "a_1_b_-1" and "TTL 3600s" in r[2] for r in v["rows"]) and not v["dialog"],
                  "the edited index was not listed with its TTL")
        listed = page(self.app, LIST_INDEXES, self.connection_id)
        edited = next(i for i in listed if i["name"] == "a_1_b_-1")
        self.assertEqual(edited["expireAfterSeconds"], 3600)
        self.assertEqual(edited["key_pattern"], [["a", 1], ["b", -1]])

    def test_4_id_index_is_locked_and_search_can_miss(self):
        for name in ("Edit index _id_", "Drop index _id_"):
            self.screen.seen("button", name)
            self.assertIn("problem", self.screen.locate("button", name, enabled=True), f"{name} is not locked")
        self.fill([["Search indexes...", "nothing like this"]], in_dialog=False)
        self.view(lambda v: "No matching indexes found" in v["text"], "no empty-search message")
        self.fill([["Search indexes...", ""]], in_dialog=False)
        self.view(lambda v: len(v["rows"]) >= 2, "clearing the search did not bring the rows back")

    def test_5_a_name_with_a_hash_drops_exactly_that_index(self):
        for name, field in (("a", "d"), ("a#b", "c")):
            self.press("Create Index")
            self.fill([["Index field 1", field], ["Index Name (Optional)", name]])
            self.press("Create Index", True)
            self.view(lambda v, n=name: any(r[0] == n for r in v["rows"]), f"index {name} was not listed")
            page(self.app, "t.dismissToasts(); return true;")
        self.press("Drop index a#b")
        self.view(lambda v: 'Are you sure you want to drop the index "a#b"?' in v["dialog"], "no drop confirmation")
        self.press("Drop Index", True)
        self.view(lambda v: not any(r[0] == "a#b" for r in v["rows"]) and not v["dialog"], "a#b stayed listed")
        names = self.index_names()
        self.assertIn("a", names)
        self.assertNotIn("a#b", names)

    def test_6_an_index_on_integer_like_names_keeps_its_order_and_its_hashed_kind_through_an_edit(self):
        keys = [["1", 1], ["0", "hashed"]]
        page(self.app, """await t.mongoServiceClient.createIndex(arguments[0], 'crm', 'orders',
            {keys: arguments[1], name: 'numbered'}); return true;""", self.connection_id, keys)
        self.press("Refresh")
        self.view(lambda v: any(r[0] == "numbered" for r in v["rows"]), "the numbered index was not listed")
        page(self.app, "t.dismissToasts(); return true;")
        screen = Screen(self.app)
        screen.click("button", text="Edit index numbered")
        dialog = '[role="dialog"]'
        # a JavaScript object would put "0" before "1"; the dialog shows the index's own order
        screen.wait_value(f'{dialog} [aria-label="Index field 1"]', "1")
        screen.wait_value(f'{dialog} [aria-label="Index field 2"]', "0")
        kinds = []
        for i in (1, 2):
            select = f'{dialog} [aria-label="Type or direction for index field {i}"]'
            screen.seen(select)
            kinds.append(self.app.execute("return document.querySelector(arguments[0]).selectedOptions[0].textContent;", select))
        self.assertEqual(kinds, ["Ascending", "hashed"])
        screen.picture("index-edit-hashed")
        screen.click(f"{dialog} button", text="Update Index")
        self.view(lambda v: any(r[0] == "numbered" for r in v["rows"]) and not v["dialog"], "the edited index was not listed")
        edited = next(i for i in page(self.app, LIST_INDEXES, self.connection_id) if i["name"] == "numbered")
        self.assertEqual(edited["key_pattern"], keys)


if __name__ == "__main__":
    unittest.main()
