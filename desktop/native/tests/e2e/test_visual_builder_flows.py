"""The visual query builder in the real window: an _id dragged from the result tree onto
"$match" becomes the Query text and runs; a typed Query shows up in the builder."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from mongo_driver import seeding  # noqa: E402
from page_actions import CHOOSE_VIEW  # noqa: E402
from plumbing_world import page  # noqa: E402
from signed_in_world import SignedInWorld  # noqa: E402
from webdriver import ELEMENT as ELEMENT_KEY  # noqa: E402
from workspace_world import PAGE_HELPERS  # noqa: E402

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

EDITOR_TEXT = """
const view = document.querySelector('[data-testid="collection-view"]');
const content = view && view.querySelector(`[contenteditable="true"][aria-label="${arguments[0]}"]`);
return content ? [...content.querySelectorAll('.cm-line')].map((l) => l.textContent).join('') : null;
"""

PRESS = PAGE_HELPERS + """
const view = document.querySelector('[data-testid="collection-view"]');
const button = view && [...view.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0]);
if (!button || button.disabled) return false;
button.click();
return true;
"""

TOGGLE_STATE = """
const view = document.querySelector('[data-testid="collection-view"]');
const toggle = view && [...view.querySelectorAll('button[aria-pressed]')].find((b) => /Visual Query Builder/.test(b.textContent));
return toggle ? (toggle.getAttribute('aria-pressed') === 'true' ? 'open' : 'closed') : null;
"""


TREE_ROOTS = """
const tree = document.querySelector('[data-testid="result-tree"]');
if (!tree) return null;
return [...tree.querySelectorAll('tr[data-path]')].filter((r) => !r.dataset.path.includes('.')).map((r) => r.textContent);
"""

EXPAND_FIRST = """
const tree = document.querySelector('[data-testid="result-tree"]');
if (!tree) return false;
if (tree.querySelector('tr[data-path="0._id"]')) return true;
// Only a closed row is clicked: a click toggles it.
const root = tree.querySelector('tr[data-path="0"]');
if (root && root.getAttribute('aria-expanded') === 'false') root.click();
return false;
"""

# The value cell's own dragstart handler fills the transfer, as a pointer drag would. WebKit
# keeps a script-made DataTransfer read-only, so the events carry a stand-in transfer object.
DRAG_ID_TO_MATCH = """
const tree = document.querySelector('[data-testid="result-tree"]');
const row = tree && tree.querySelector('tr[data-path="0._id"]');
const cell = row && row.querySelector('td[draggable="true"]');
const match = document.querySelector('[data-testid="visual-query-builder"] section[aria-label="$match"]');
if (!cell || !match) return 'missing ' + (!cell ? 'cell' : 'section');
const store = {};
const data = {
  get types() { return Object.keys(store); },
  setData: (type, value) => { store[type] = String(value); },
  getData: (type) => store[type] ?? '',
  setDragImage: () => {},
  dropEffect: 'none',
  effectAllowed: 'all',
};
const send = (target, type) => {
  const event = new Event(type, {bubbles: true, cancelable: true});
  Object.defineProperty(event, 'dataTransfer', {value: data});
  target.dispatchEvent(event);
};
send(cell, 'dragstart');
const carried = data.getData('application/json');
send(match, 'dragenter');
send(match, 'dragover');
send(match, 'drop');
send(cell, 'dragend');
return carried;
"""

# arguments[0]: section name; arguments[1]: the drag data a result value carries.
DROP_ON_SECTION = """
const section = document.querySelector(`[data-testid="visual-query-builder"] section[aria-label="${arguments[0]}"]`);
if (!section) return false;
const text = JSON.stringify(arguments[1]);
const data = {types: ['application/json'], getData: (type) => (type === 'application/json' ? text : ''), dropEffect: 'none'};
for (const type of ['dragover', 'drop']) {
  const event = new Event(type, {bubbles: true, cancelable: true});
  Object.defineProperty(event, 'dataTransfer', {value: data});
  section.dispatchEvent(event);
}
return true;
"""

BUILDER = """
const builder = document.querySelector('[data-testid="visual-query-builder"]');
const status = document.querySelector('[data-testid="builder-status"]');
return {
  shown: !!builder,
  status: status ? status.textContent : '',
  fields: builder ? [...builder.querySelectorAll('input[aria-label="Field name"]')].map((i) => i.value) : [],
  values: builder ? [...builder.querySelectorAll('[data-testid="builder-condition"] input[aria-label="Value"]')].map((i) => i.value) : [],
  types: builder ? [...builder.querySelectorAll('select[aria-label="Data type"]')].map((s) => s.value) : [],
};
"""

SELECT_ALL = "\ue009a"
BACKSPACE = "\ue003"
ESCAPE = "\ue00c"


# What the sortable lists' live region last announced (a pick-up, a move over a row, a drop).
DND_ANNOUNCED = "return [...document.querySelectorAll('[id^=\"DndLiveRegion\"]')].map((e) => e.textContent).join(' ');"

class VisualBuilderFlows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world = SignedInWorld(EMAIL, PASSWORD, seed=seeding(SEED, IDS))
        cls.app = cls.world.app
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
        self.assertTrue(wait_until(lambda: self.app.execute(PRESS, name), 60.0, 0.2), f"no enabled {name}")

    def open_builder_on_the_tree(self):
        self.assertTrue(wait_until(lambda: self.app.execute(CHOOSE_VIEW, "tree"), 60.0, 0.2), "no view select")
        self.wait(TREE_ROOTS, lambda v: bool(v), "the tree showed no documents")
        if self.app.execute(TOGGLE_STATE) == "closed":
            self.press("Try Visual Query Builder")
        self.wait(BUILDER, lambda v: v["shown"] or bool(v["status"]), "the builder did not open")

    def test_1_drag_an_id_onto_match_and_run_it(self):
        self.open_builder_on_the_tree()
        self.wait(TREE_ROOTS, lambda v: len(v) == 3, "the first run did not show three documents")
        self.wait(EXPAND_FIRST, lambda v: v, "the first document did not expand")
        carried = self.app.execute(DRAG_ID_TO_MATCH)
        self.assertTrue(carried.startswith("{"), carried)
        self.assertEqual(json.loads(carried)["field"], "_id", carried)
        self.wait(BUILDER, lambda v: v["fields"] == ["_id"] and v["types"] == ["objectId"] and v["values"] == [IDS[0]],
                  "the drop did not add an ObjectId condition")
        expected = f'{{"_id": ObjectId("{IDS[0]}")}}'
        self.wait(EDITOR_TEXT, lambda v: v == expected, "Query did not take the builder's filter", "Query", timeout=10.0)
        self.press("Execute")
        roots = self.wait(TREE_ROOTS, lambda v: v is not None and len(v) == 1, "Execute did not run the builder's filter")
        self.app.execute(CHOOSE_VIEW, "json")
        text = self.wait("return (document.querySelector('[data-testid=\"result-json\"]') || {}).textContent || '';",
                         lambda v: IDS[0] in v, "the JSON view did not show the document")
        self.assertIn("Ada", text)
        self.assertNotIn(IDS[1], text, roots)
        self.app.execute(CHOOSE_VIEW, "tree")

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
        self.wait("return document.body.innerText;", lambda v: message in v, "no validation message in the builder")
        self.press("Execute")
        self.wait("return document.body.innerText;", lambda v: "Invalid visual query" in v, "no Invalid visual query toast")
        self.assertEqual(self.app.execute(EDITOR_TEXT, "Query"), "{}")

    def test_4_sort_rows_reorder_by_pointer(self):
        self.type_query("{}")
        # the builder follows the typed text once typing pauses: the incomplete condition goes
        self.wait(BUILDER, lambda v: v["shown"] and v["fields"] == [], "the builder did not follow the text")
        for field in ("name", "_id"):
            self.app.execute(DROP_ON_SECTION, "$sort", {"field": field, "value": 1, "type": "Int32"})
        self.wait(EDITOR_TEXT, lambda v: v == '{"name": 1, "_id": -1}', "the dropped sort fields did not reach Sort", "Sort", timeout=10.0)
        handles = '//section[@aria-label="$sort"]//ul[@aria-label="Sort fields"]/li//button[@aria-label="Reorder"]'
        self.assertTrue(wait_until(lambda: len(self.app.find_all(handles)) == 2, 60.0, 0.2), "no reorder handles")
        first, second = self.app.find_all(handles)
        gap = self.app.execute("const [a, b] = arguments; return b.getBoundingClientRect().top - a.getBoundingClientRect().top;",
                               {ELEMENT_KEY: first}, {ELEMENT_KEY: second})
        steps = [{"type": "pointerMove", "origin": {ELEMENT_KEY: first}, "x": 0, "y": 0}, {"type": "pointerDown", "button": 0},
                 {"type": "pointerMove", "origin": "pointer", "x": 0, "y": 4, "duration": 50}]
        moves = [{"type": "pointerMove", "origin": "pointer", "x": 0, "y": 6, "duration": 50} for _ in range(int(gap // 6) + 3)]
        self.app._request("POST", f"/session/{self.app.session_id}/actions", {"actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": steps + moves + [{"type": "pointerUp", "button": 0}]}]})
        self.app._request("DELETE", f"/session/{self.app.session_id}/actions")
        self.wait(EDITOR_TEXT, lambda v: v == '{"_id": -1, "name": 1}', "the pointer did not move the sort row", "Sort", timeout=10.0)

    def test_5_sort_rows_reorder_by_keyboard(self):
        # After the pointer flow the rows read _id, name; the keyboard moves _id back down.
        handles = '//section[@aria-label="$sort"]//ul[@aria-label="Sort fields"]/li//button[@aria-label="Reorder"]'
        self.assertTrue(wait_until(lambda: len(self.app.find_all(handles)) == 2, 60.0, 0.2), "no reorder handles")
        self.assertEqual(self.app.execute(EDITOR_TEXT, "Sort"), '{"_id": -1, "name": 1}')
        handle = self.app.find_all(handles)[0]
        # Enter picks the row up, the arrow moves it, Enter drops it; the sensor listens for the
        # next key only after a tick and may first scroll the panel, so each key waits until the
        # page has shown what the one before did (and drawn it).
        picked = lambda: self.app.execute("return arguments[0].getAttribute('aria-pressed');", {ELEMENT_KEY: handle}) == "true"  # noqa: E731
        moved = lambda: "was moved over" in self.app.execute(DND_ANNOUNCED)  # noqa: E731
        for key, shown, what in (("\ue007", picked, "Enter did not pick the row up"), ("\ue015", moved, "the arrow did not move the row")):
            self.app.send_keys(handle, key)
            self.assertTrue(wait_until(shown, 60.0, 0.1), what)
            self.app.execute_async("const done = arguments[0]; setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(() => done(null))), 0);")
        self.app.send_keys(handle, "\ue007")
        self.wait(EDITOR_TEXT, lambda v: v == '{"name": 1, "_id": -1}', "the keyboard did not move the sort row", "Sort", timeout=10.0)

    def type_query(self, text):
        xpath = '//*[@data-testid="collection-view"]//*[@contenteditable="true" and @aria-label="Query"]'
        self.assertTrue(wait_until(lambda: self.app.find_all(xpath), 60.0, 0.2), "no Query editor")
        editor = self.app.find(xpath)
        self.app.click(editor)
        self.app.send_keys(editor, SELECT_ALL)
        self.app.send_keys(editor, BACKSPACE + text + ESCAPE)


if __name__ == "__main__":
    unittest.main()
