"""The visual query builder in the real window: an _id dragged from the result tree onto
"$match" becomes the Query text and runs; a typed Query shows up in the builder. Each is read and
worked as a user does (screen.Screen): texts a user sees, real clicks, drags and keys."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from harness import screenshot_on_failure  # noqa: E402
from mongo_driver import seeding  # noqa: E402
from page_actions import VIEW_MODE  # noqa: E402
from plumbing_world import page  # noqa: E402
from screen import ON_SCREEN, Screen  # noqa: E402
from signed_in_world import SignedInWorld  # noqa: E402

EMAIL = "grace@example.com"
PASSWORD = "visual builder pass"
IDS = ["65a1b2c3d4e5f6a7b8c9d0e1", "65a1b2c3d4e5f6a7b8c9d0e2", "65a1b2c3d4e5f6a7b8c9d0e3"]

# Run with `client` and `args` (mongo_driver.seeding) before the window opens.
SEED = """
const { ObjectId } = mongodb;
const people = client.db('crm').collection('people');
await people.deleteMany({});
const names = ['Ada', 'Grace', 'Linus'];
await people.insertMany(args[0].map((id, i) => ({ _id: new ObjectId(id), name: names[i] })));
"""

VIEW = '[data-testid="collection-view"]'
TREE = '[data-testid="result-tree"]'
BUILDER_SELECTOR = '[data-testid="visual-query-builder"]'
SORT_HANDLES = f'{BUILDER_SELECTOR} section[aria-label="$sort"] ul[aria-label="Sort fields"] > li button[aria-label="Reorder"]'

# The lines a query editor shows, joined (what a user reads in it).
EDITOR_TEXT = """
const view = document.querySelector('[data-testid="collection-view"]');
const content = view && view.querySelector(`[contenteditable="true"][aria-label="${arguments[0]}"]`);
return content ? [...content.querySelectorAll('.cm-line')].map((l) => l.textContent).join('') : null;
"""

TOGGLE_STATE = ON_SCREEN + """
const view = document.querySelector('[data-testid="collection-view"]');
const toggle = view && [...view.querySelectorAll('button[aria-pressed]')].find((b) => /Visual Query Builder/.test(seenText(b)));
return toggle ? (toggle.getAttribute('aria-pressed') === 'true' ? 'open' : 'closed') : null;
"""

# The top-level rows a user sees in the result tree (null when it is not in sight).
TREE_ROOTS = ON_SCREEN + """
const tree = document.querySelector('[data-testid="result-tree"]');
if (!tree || __seen(tree).problem) return null;
return [...tree.querySelectorAll('tr[data-path]')].filter((r) => !r.dataset.path.includes('.')).map(seenText).filter(Boolean);
"""

# What a user sees of the builder: its message, and the fields, values and types its conditions show.
BUILDER = ON_SCREEN + """
const builder = document.querySelector('[data-testid="visual-query-builder"]');
const status = document.querySelector('[data-testid="builder-status"]');
return {
  shown: !!builder && !__seen(builder).problem,
  status: seenText(status),
  fields: builder ? [...builder.querySelectorAll('input[aria-label="Field name"]')].map((i) => i.value) : [],
  values: builder ? [...builder.querySelectorAll('[data-testid="builder-condition"] input[aria-label="Value"]')].map((i) => i.value) : [],
  types: builder ? [...builder.querySelectorAll('select[aria-label="Data type"]')].map((s) => s.value) : [],
};
"""

# What the sortable lists' live region last announced (a pick-up, a move over a row, a drop): what a
# screen reader says, drawn for no one's eyes.
DND_ANNOUNCED = "return [...document.querySelectorAll('[id^=\"DndLiveRegion\"]')].map((e) => e.textContent).join(' ');"

class VisualBuilderFlows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world = SignedInWorld(EMAIL, PASSWORD, seed=seeding(SEED, IDS))
        cls.app = cls.world.app
        cls.screen = Screen(cls.app)
        try:
            page(cls.app, "await t.stores.useConnectionStore.getState().connectToDatabase(arguments[0]);", cls.world.connection_id)
            page(cls.app, """t.stores.useTabsStore.getState().addTab({type: 'collection', title: 'people',
                connectionId: arguments[0], database: 'crm', collection: 'people'});""", cls.world.connection_id)
        except BaseException:
            cls.world.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    def tearDown(self):
        screenshot_on_failure(self, self.app)

    def wait(self, script, predicate, what, *args, timeout=60.0):
        seen = []

        def check():
            value = self.app.execute(script, *args)
            seen[:] = [value]
            return predicate(value)

        if not wait_until(check, timeout, 0.1):
            self.fail(f"{what}; last seen {json.dumps(seen[0] if seen else None)[:800]}")
        return seen[0]

    def press(self, name):
        """A real click on the collection tab's enabled button."""
        self.screen.press(name, VIEW)

    def open_builder_on_the_tree(self):
        self.screen.choose(VIEW_MODE, "tree")
        self.wait(TREE_ROOTS, lambda v: bool(v), "the tree showed no documents")
        if self.app.execute(TOGGLE_STATE) == "closed":
            self.press("Try Visual Query Builder")
        self.wait(BUILDER, lambda v: v["shown"] or bool(v["status"]), "the builder did not open")

    def expand_first(self):
        """A real click on the first document's key opens it (a click toggles it: only a closed one is clicked)."""
        if self.app.execute("return !!document.querySelector(arguments[0]);", f'{TREE} tr[data-path="0._id"]'):
            return
        self.screen.click(f'{TREE} tr[data-path="0"] > td:first-child', timeout=60)
        self.screen.seen(f'{TREE} tr[data-path="0._id"]', timeout=60)

    def test_1_drag_an_id_onto_match_and_run_it(self):
        self.open_builder_on_the_tree()
        self.wait(TREE_ROOTS, lambda v: len(v) == 3, "the first run did not show three documents")
        self.expand_first()
        # a real drag of the _id's value onto the $match section (the engine's own drag and drop)
        self.screen.drag_onto(f'{TREE} tr[data-path="0._id"] > td[draggable="true"]', f'{BUILDER_SELECTOR} section[aria-label="$match"]')
        self.wait(BUILDER, lambda v: v["fields"] == ["_id"] and v["types"] == ["objectId"] and v["values"] == [IDS[0]],
                  "the drop did not add an ObjectId condition")
        expected = f'{{"_id": ObjectId("{IDS[0]}")}}'
        self.wait(EDITOR_TEXT, lambda v: v == expected, "Query did not take the builder's filter", "Query")
        self.press("Execute")
        roots = self.wait(TREE_ROOTS, lambda v: v is not None and len(v) == 1, "Execute did not run the builder's filter")
        self.screen.choose(VIEW_MODE, "json")
        text = self.screen.wait_text('[data-testid="result-json"]', lambda v: IDS[0] in v, "the JSON view did not show the document")
        self.assertIn("Ada", text)
        self.assertNotIn(IDS[1], text, roots)
        self.screen.choose(VIEW_MODE, "tree")

    def test_2_typing_in_query_updates_the_builder(self):
        self.open_builder_on_the_tree()
        self.type_query('{name: "Grace", n: {$gt: 1, $lt: 9}}')
        state = self.wait(BUILDER, lambda v: v["fields"] == ["name", "n", "n"], "the builder did not follow the text")
        self.assertEqual(state["values"], ["Grace", "1", "9"])
        self.assertEqual(state["types"], ["string", "number", "number"])

        self.type_query("{$expr: {$eq: [1, 1]}}")
        self.wait(BUILDER, lambda v: "The $expr condition needs to be edited in the query text above." in v["status"]
                  and "Your query is unchanged." in v["status"], "no builder message for $expr")
        self.assertEqual(self.app.execute(EDITOR_TEXT, "Query"), "{$expr: {$eq: [1, 1]}}")

    def test_3_an_incomplete_condition_stops_execute(self):
        self.open_builder_on_the_tree()
        self.type_query("{}")
        self.wait(BUILDER, lambda v: v["shown"], "the builder did not come back")
        self.press("Add Condition")
        message = "Use a field name and a supported comparison operator."
        self.screen.shows(message, BUILDER_SELECTOR)
        self.press("Execute")
        self.screen.shows("Invalid visual query")
        self.assertEqual(self.app.execute(EDITOR_TEXT, "Query"), "{}")

    def test_4_sort_rows_reorder_by_pointer(self):
        self.type_query("{}")
        # the builder follows the typed text once typing pauses: the incomplete condition goes
        self.wait(BUILDER, lambda v: v["shown"] and v["fields"] == [], "the builder did not follow the text")
        # real drags of the first document's name and _id values onto the $sort section
        self.expand_first()
        for field in ("name", "_id"):
            self.screen.drag_onto(f'{TREE} tr[data-path="0.{field}"] > td[draggable="true"]',
                                  f'{BUILDER_SELECTOR} section[aria-label="$sort"]')
        self.wait(EDITOR_TEXT, lambda v: v == '{"name": 1, "_id": -1}', "the dropped sort fields did not reach Sort", "Sort")
        # WebKitGTK hands the page the first press after an engine drag without its pointerdown
        # (only its release): a click on the builder's heading, as a hand's next click anywhere,
        # comes before the press on the handle
        self.screen.click(f"{BUILDER_SELECTOR} h3")
        self.assertTrue(wait_until(lambda: self.app.execute("return document.querySelectorAll(arguments[0]).length;", SORT_HANDLES) == 2,
                                   60.0, 0.2), "no reorder handles")
        first = self.screen.seen(f"{SORT_HANDLES}")["box"]
        second = self.screen.seen(f'{BUILDER_SELECTOR} section[aria-label="$sort"] ul[aria-label="Sort fields"] > li:nth-child(2) button[aria-label="Reorder"]')["box"]
        # a real press on the first row's handle, moved past the second row and released
        self.screen.drag(SORT_HANDLES, 0, int(second["top"] - first["top"]) + 18, steps=12)
        self.wait(EDITOR_TEXT, lambda v: v == '{"_id": -1, "name": 1}', "the pointer did not move the sort row", "Sort")

    def test_5_sort_rows_reorder_by_keyboard(self):
        # After the pointer flow the rows read _id, name; the keyboard moves _id back down.
        self.assertTrue(wait_until(lambda: self.app.execute("return document.querySelectorAll(arguments[0]).length;", SORT_HANDLES) == 2,
                                   60.0, 0.2), "no reorder handles")
        self.assertEqual(self.app.execute(EDITOR_TEXT, "Sort"), '{"_id": -1, "name": 1}')
        # a real click on the first row's handle gives it the focus (a press that does not move
        # starts no drag), then real keys
        self.screen.click_into(SORT_HANDLES)
        # Enter picks the row up, the arrow moves it, Enter drops it; the sensor listens for the
        # next key only after a tick and may first scroll the panel, so each key waits until the
        # page has shown what the one before did (and drawn it).
        picked = lambda: self.app.execute("return document.querySelector(arguments[0]).getAttribute('aria-pressed');", SORT_HANDLES) == "true"  # noqa: E731
        moved = lambda: "was moved over" in self.app.execute(DND_ANNOUNCED)  # noqa: E731
        for key, shown, what in (("Return", picked, "Enter did not pick the row up"), ("Down", moved, "the arrow did not move the row")):
            self.screen.keys(key)
            self.assertTrue(wait_until(shown, 60.0, 0.1), what)
            self.app.execute_async("const done = arguments[0]; setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(() => done(null))), 0);")
        self.screen.keys("Return")
        self.wait(EDITOR_TEXT, lambda v: v == '{"name": 1, "_id": -1}', "the keyboard did not move the sort row", "Sort")

    def type_query(self, text):
        """Replaces the Query editor's text with real keys, then Escape for any completion list."""
        self.screen.fill(f'{VIEW} [contenteditable="true"][aria-label="Query"]', text)
        self.screen.keys("Escape")

if __name__ == "__main__":
    unittest.main()
