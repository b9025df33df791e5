"""Querying a collection in the real window: the shell parser in WebKit, a filter run,
paging and the jump to the end of 1234 documents, typing that runs nothing, syntax
errors kept in the page, a refused query, a cancelled slow run, counting and an exact
Int64 copy, and typing beside shown results that keeps up with the keys. Each is read and worked
as a user does (screen.Screen): texts a user sees, real clicks and keys."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from harness import wait_for_view  # noqa: E402
from mongo_driver import seeding  # noqa: E402
from page_actions import VIEW_MODE  # noqa: E402
from plumbing_world import control, page  # noqa: E402
from screen import ON_SCREEN, WRITES_PER_TYPING_PAUSE, Screen  # noqa: E402
from signed_in_world import open_shared_world  # noqa: E402

EMAIL = "ada@example.com"
PASSWORD = "query flows pass"
DOCUMENTS = 1234

# Run with `client` and `args` (mongo_driver.seeding) before the window opens.
SEED = """
const { Long } = mongodb;
const items = client.db('bench').collection('items');
await items.deleteMany({});
const docs = Array.from({ length: args[0] }, (_, i) => ({ n: i + 1, big: Long.fromString('9223372036854775807') }));
await items.insertMany(docs);
"""

JSON_VIEW = '[data-testid="collection-view"] [data-testid="result-json"]'
CAPTION = '[data-testid="collection-view"] [data-testid="pagination-info"]'

VIEW_SELECTOR = '[data-testid="collection-view"]'
# What a user sees of the collection tab (ON_SCREEN: texts drawn where a user sees them).
VIEW = ON_SCREEN + """
const view = document.querySelector('[data-testid="collection-view"]');
if (!view) return null;
const hidden = view.closest('[hidden]');
const seen = (e) => !!e && !__seen(e).problem;
return {
  text: screenText(view),
  caption: seenText(view.querySelector('[data-testid="pagination-info"]')),
  rows: seenText(view.querySelector('[data-testid="result-json"]')),
  tableRows: [...view.querySelectorAll('[data-testid="result-table"] tbody tr[data-row]')].filter(seen).length,
  queryError: seenText(view.querySelector('[data-testid="query-error-query"]')),
  dialog: screenText([...document.querySelectorAll('[role="dialog"]')].pop() || null),
  toasts: screenText(document.body),
  loading: seen(view.querySelector('[role="status"]')),
  hidden: !!hidden,
};
"""

# Query editors (CodeMirror) take real keys like every other field.
EDITORS = ("Query", "Projection", "Sort")
EDITOR_TEXT = """
const view = document.querySelector('[data-testid="collection-view"]');
const content = view && view.querySelector(`[contenteditable="true"][aria-label="${arguments[0]}"]`);
return content ? [...content.querySelectorAll('.cm-line')].map((l) => l.textContent).join('') : null;
"""

# The active tab's query text once handed on and synced to the builder (null before).
TEXT_SETTLED = """
const tabId = window.__tarnwickTest.stores.useTabsStore.getState().activeTabId;
const state = window.__tarnwickTest.stores.useQuerySyncStore.getState().tabStates[tabId];
return state && state.lastChangedBy === null ? state.textQuery.query : null;
"""

# How long typed text takes to show is printed as a figure, not held to a limit: a busy machine
# stretches it. The store's writes, against the pauses the page saw between keys, show whether keys
# are handed on one by one.
# 79 characters whose last ones matter: a cut text is no query at all.
TYPED_QUERY = "{n: {$in: [7, 1007, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000000]}}"

PARSER_TABLE = [
    ["parse", 'db.getCollection("c")', [{"collection": "c", "operation": "FIND", "filter": {}, "projection": {}}]],
    ["parse", "var n = 5; function f(x) { return x } db.c.aggregate([{$match: {a: f(n)}}]).limit(5)",
     [{"collection": "c", "operation": "AGGREGATE", "pipeline": [{"$match": {"a": 5}}, {"$limit": 5}]}]],
    ["parse", "db.c.find({}).forEach(d => print(d))", [{"collection": "c", "operation": "FIND", "filter": {}}]],
    ["parse", "db.c.count()", "Error executing user code: Unsupported MongoDB operation: count"],
    ["parse", "db.c.aggregate([{$match: {}, $limit: 1}])",
     "Error executing user code: Expected an aggregation pipeline array and optional options object"],
    ["parse", "await db.c.find()", "Asynchronous shell scripts cannot be evaluated by the synchronous metadata parser."],
    ["parse", "  ", "Empty input string, nothing to parse."],
    ["parse", '({}).constructor.constructor("return this")()', "No valid MongoDB operation found in the input."],
    ["parse", "while (true) {}", "Error executing user code: The script ran too long and was stopped"],
    ["literal", '{n: NumberLong("9223372036854775808")}', "NumberLong is outside its BSON integer range"],
    ["literal", '{n: NumberLong("9223372036854775807")}', {"n": {"$numberLong": "9223372036854775807"}}],
    ["literal", "{r: /a/i}", {"r": {"$regex": "a", "$options": "i"}}],
    ["literal", "{a: 1,, b: 2}", "Object properties cannot be empty"],
    ["literal", '{s: "\\1"}', "Use a Unicode escape instead of a legacy octal string escape"],
]

RUN_PARSER = """
const p = window.__tarnwickTest.shellParser;
const [kind, text] = arguments;
const before = Object.getOwnPropertyNames(window).length;
let result;
try {
  result = kind === 'parse' ? p.MongoQueryParser.parse(text) : p.parseMongoObjectLiteral(text);
} catch (error) {
  result = error.message;
}
return {result, changed: Object.getOwnPropertyNames(window).length !== before, proto: ({}).polluted === undefined};
"""


class QueryFlows(unittest.TestCase):
    """One signed-in window; the tests run in their numbered order on one collection tab."""

    @classmethod
    def setUpClass(cls):
        cls.world = open_shared_world(EMAIL, PASSWORD, seed=seeding(SEED, DOCUMENTS))
        cls.app = cls.world.app
        cls.connection_id = cls.world.connection_id
        cls.screen = Screen(cls.app)

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    def view(self, predicate, what, timeout=60.0):
        return wait_for_view(self, self.app, VIEW, predicate, what, timeout)

    def type(self, label, value):
        """Types into a query editor or field with real keys (Screen.fill: a click, select all, the
        text, seen in the field), then Escape for any completion list."""
        if label in EDITORS:
            field = f'{VIEW_SELECTOR} [contenteditable="true"][aria-label="{label}"]'
        else:
            field = self.screen.field(label, VIEW_SELECTOR)
        self.screen.fill(field, value)
        self.screen.keys("Escape")

    def press(self, name):
        """A real click on the collection view's button, once it is enabled."""
        self.screen.press(name, VIEW_SELECTOR)

    def backend_port(self):
        return wait_until(lambda: self.app.execute("return window.__tarnwickTest.mongoServiceClient.cachedPort();"), 60.0, 0.2)

    def executes(self, port):
        return [r for r in control(port, "GET", "/__test/requests") if r["method"] == "POST" and "/mongo/execute/" in r["url"]]

    def test_0_the_parser_table_holds_in_webkit(self):
        for kind, text, expected in PARSER_TABLE:
            with self.subTest(text=text):
                outcome = self.app.execute(RUN_PARSER, kind, text)
                self.assertEqual(outcome["result"], expected)
                self.assertFalse(outcome["changed"])
                self.assertTrue(outcome["proto"])

    def test_1_open_the_collection_and_run_a_filter(self):
        page(self.app, """t.stores.useTabsStore.getState().addTab({type: 'collection', title: 'items',
            connectionId: arguments[0], database: 'bench', collection: 'items'});""", self.connection_id)
        self.view(lambda v: v["caption"] == "Documents 1 to 50", "the first run showed no page")
        self.type("Query", "{n: {$gt: 5}}")
        self.press("Execute")
        self.screen.wait_text(JSON_VIEW, lambda t: '"n": 6' in t and '"n": 5,' not in t, "the filter did not run")
        self.assertEqual(self.screen.read(CAPTION), "Documents 1 to 50")

    def test_2_page_and_jump_to_the_end(self):
        self.type("Query", "{}")
        self.press("Execute")
        self.screen.wait_text(JSON_VIEW, lambda t: '"n": 1,' in t, "the empty filter did not run")
        self.press("Next page")
        self.screen.wait_text(JSON_VIEW, lambda t: '"n": 51' in t, "no second page")
        self.assertEqual(self.screen.read(CAPTION), "Documents 51 to 100")
        self.press("Jump to end")
        self.screen.wait_text(CAPTION, lambda t: t == "Documents 1201 to 1234 of 1234", "the jump did not land on the last page")

    def test_3_typing_runs_nothing_and_execute_goes_back_to_page_one(self):
        port = self.backend_port()
        control(port, "DELETE", "/__test/requests")
        self.type("Query", "{n: {$gte: 1}}")
        # Everything typing sets going has happened: the text was handed on, the builder was
        # rebuilt from it, frames were drawn, and a later request of the page has arrived.
        self.assertTrue(wait_until(lambda: self.app.execute(TEXT_SETTLED) == "{n: {$gte: 1}}", 60.0, 0.1),
                        f"the typed text never settled: {self.app.execute(TEXT_SETTLED)!r}")
        self.screen.frames_drawn()
        page(self.app, "await t.mongoServiceClient.getConnections(); return true;")
        self.assertTrue([r for r in control(port, "GET", "/__test/requests") if "/connections" in r["url"]])
        self.assertEqual(self.executes(port), [], "typing sent a query")
        self.press("Execute")
        self.view(lambda v: v["caption"] == "Documents 1 to 50", "Execute did not go back to page 1")
        bodies = [r.get("body") for r in self.executes(port)]
        self.assertEqual(len(bodies), 1, bodies)

    def test_4_a_member_without_value_stays_in_the_page(self):
        port = self.backend_port()
        control(port, "DELETE", "/__test/requests")
        self.type("Query", "{n: }")
        self.view(lambda v: v["queryError"].startswith("⚠️Invalid query: "), "no message under the field")
        self.press("Execute")
        self.view(lambda v: "Syntax Error" in v["toasts"], "no Syntax Error toast")
        self.assertEqual(self.executes(port), [], "a query with a syntax error was sent")
        page(self.app, "t.dismissToasts();")

    def test_5_an_unknown_operator_opens_query_failed(self):
        self.type("Query", "{n: {$nosuch: 1}}")
        self.press("Execute")
        self.view(lambda v: "Query Failed" in v["dialog"], "no Query Failed dialog")
        # the backend's text ends with the server's whole reply: the dialog shows the sentence
        # before it, and the whole text only once Details is opened
        summary = self.screen.read('[role="dialog"] [data-testid="query-error-message"]')
        self.assertIn("$nosuch", summary)
        self.assertNotIn("full error", summary)
        self.assertEqual(self.app.execute("return document.querySelector('[data-testid=\"query-error-details\"]').open;"), False)
        self.screen.click('[role="dialog"] summary', text="Details")
        whole = self.screen.wait_text('[role="dialog"] [data-testid="query-error-details"] pre',
                                      lambda t: t.startswith(summary + ", full error: ") and '"errmsg"' in t,
                                      "Details did not show the whole error")
        self.assertIn('"codeName"', whole)
        self.screen.picture("query-failed-details")
        self.screen.click('[role="dialog"] button', text="Close")
        self.view(lambda v: "Query Failed" not in v["dialog"], "the dialog stayed")

    def test_6_cancel_a_delayed_run(self):
        port = self.backend_port()
        control(port, "POST", "/__test/delays", {"method": "POST", "path": f"/api/v1/mongo/execute/{self.connection_id}", "ms": 30000})
        self.type("Query", "{}")
        self.press("Execute")
        self.view(lambda v: v["loading"], "no loading overlay")
        # the delay outlasts a slow real click; the run is cancelled long before it ends
        self.screen.press("Cancel operation")
        state = self.view(lambda v: not v["loading"], "the overlay stayed")
        control(port, "DELETE", "/__test/delays")
        self.assertIn("No documents found", state["text"])
        self.assertNotIn("Query execution error", state["text"])

    def test_7_count_and_copy_an_exact_int64(self):
        self.press("Execute")
        self.view(lambda v: '"n": 1,' in v["rows"], "the run after the cancel showed nothing")
        self.press("Count Documents")
        self.view(lambda v: "1234 Documents" in v["text"], "the count never showed")
        self.screen.choose(VIEW_MODE, "table")
        self.view(lambda v: v["tableRows"] > 0, "the table showed no rows")
        # a real click on the copy button, read back from the X clipboard
        self.screen.click('[data-testid="result-table"] tr[data-row="0"] td[data-column="big"] .tw-result-table__copy')
        self.screen.wait_clipboard("9223372036854775807")

    def test_8_typing_beside_results_keeps_up(self):
        """79 characters typed in about a second by real keys beside shown results reach the store
        once per pause, not once a key, and Execute clicked as soon as they show runs the whole query."""
        self.assertEqual(len(TYPED_QUERY), 79)
        self.view(lambda v: v["tableRows"] > 0, "the results were not in sight")
        # where Execute is, found before the keys so the click follows the last one at once
        execute_at = self.screen.point('[data-testid="collection-view"] button', "Execute")
        content = '[data-testid="collection-view"] [contenteditable="true"][aria-label="Query"]'
        self.screen.click(content)
        self.screen.keys("ctrl+a", "BackSpace")
        # an empty editor shows its placeholder
        self.assertTrue(wait_until(lambda: self.app.execute(EDITOR_TEXT, "Query") == '{"field": "value"}', 60.0, 0.1),
                        "the Query editor was not cleared")
        took, lag_ms, writes, pauses = self.screen.type_then_click(content, TYPED_QUERY, "useQuerySyncStore", execute_at)
        print(f"[FIGURE] Query editor: 79 characters typed in {took:.2f} s showed {lag_ms:.0f} ms after the last key "
              f"({writes} query store writes meanwhile, {pauses} pauses between keys; {self.screen.typed_key_lags()})", flush=True)
        self.assertLessEqual(writes, WRITES_PER_TYPING_PAUSE * (pauses + 1), "the query store was written as the keys came")
        state = self.view(lambda v: v["caption"] == "Documents 1 to 2" and v["tableRows"] == 2 and not v["loading"],
                          "Execute did not run the whole typed query")
        self.assertNotIn("Syntax Error", state["toasts"])
        self.assertEqual(self.app.execute(EDITOR_TEXT, "Query"), TYPED_QUERY)

    def test_9_operator_completions_carry_their_whole_descriptions(self):
        content = '[data-testid="collection-view"] [contenteditable="true"][aria-label="Query"]'
        self.screen.click_into(content)
        self.screen.keys("ctrl+a", "BackSpace")
        self.screen.type_text("{n: {$e")
        eq = "Matches values that are equal to a specified value"
        self.screen.seen(".cm-tooltip-autocomplete .cm-completionDetail", text=eq, timeout=60.0)
        # each row's label, description, and whether the row shows all of it (no ellipsis cut)
        offered = self.app.execute("""return [...document.querySelectorAll('.cm-tooltip-autocomplete li[role="option"]')].map((li) =>
            [(li.querySelector('.cm-completionLabel') || {}).textContent, (li.querySelector('.cm-completionDetail') || {}).textContent,
             li.scrollWidth <= li.clientWidth + 1]);""")
        self.assertIn(["$eq", eq, True], offered)
        self.assertIn(["$elemMatch", "Selects documents if an element in the array field matches all the specified conditions", True], offered)
        # the list lies above the fields below the Query field: points across each row show the row itself
        # asked until it holds: a key that reaches a busy page late filters the list again, and a row
        # read before that is gone from the page by the time a point is tried on it
        covered = [None]

        def uncovered():
            covered[0] = self.app.execute("""return [...document.querySelectorAll('.cm-tooltip-autocomplete li[role="option"]')].flatMap((li) => {
                const box = li.getBoundingClientRect();
                return [0.1, 0.3, 0.5, 0.7, 0.9].flatMap((part) => {
                    const top = document.elementFromPoint(box.left + box.width * part, box.top + box.height / 2);
                    return li.contains(top) ? [] : [[li.textContent, part, top ? top.outerHTML.slice(0, 120) : null]];
                });
            });""")
            return covered[0] == []

        self.assertTrue(wait_until(uncovered, 60.0, 0.2), f"rows of the suggestion list are drawn under other elements: {covered[0]}")
        self.screen.picture("query-operator-completions")
        self.screen.keys("Escape")


if __name__ == "__main__":
    unittest.main()
