"""Building and running an aggregation pipeline in the real window: the empty pipeline,
two stages run page by page to the end, a blank stage body, a refused pipeline, a
cancelled run, a view made of the pipeline that a collection tab then queries, and
hostile pasted pipelines that leave the window responsive and say what stopped them, and a
pasted command with options that points to the Shell. Each is read and worked as a user does
(screen.Screen): texts a user sees, real clicks and keys."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from harness import screenshot_on_failure, wait_for_view  # noqa: E402
from mongo_driver import seeding  # noqa: E402
from plumbing_world import control, page  # noqa: E402
from screen import LONGEST_GAP, ON_SCREEN, START_BEATS, Screen  # noqa: E402
from signed_in_world import open_shared_world  # noqa: E402
from workspace_world import TREE  # noqa: E402

EMAIL = "grace@example.com"
PASSWORD = "aggregation flows pass"
CITIES = ["Oslo", "Rome", "Lima"]

# Run with `client` and `args` (mongo_driver.seeding) before the window opens.
SEED = """
const [cities] = args;
await client.db('shop').collection('orders').insertMany(
  Array.from({ length: 120 }, (_, i) => ({ n: i + 1, city: cities[i % 3], amount: (i % 7) + 1 })));
"""

AGGREGATION = '[data-testid="aggregation-view"]'
EDITOR = f'{AGGREGATION} [contenteditable="true"][aria-label="Aggregation stage query"]'
OPERATOR = f'{AGGREGATION} select[aria-label="Stage operator"]'
STAGE = f'{AGGREGATION} [data-testid="aggregation-stage"]'

# What a user sees of the aggregation tab (ON_SCREEN: texts drawn where a user sees them); the
# stage editor's lines, its focus and the operator chosen are the fields' own values.
VIEW = ON_SCREEN + """
const view = document.querySelector('[data-testid="aggregation-view"]');
if (!view) return null;
const editor = view.querySelector('[contenteditable="true"][aria-label="Aggregation stage query"]');
const seen = (e) => !!e && !__seen(e).problem;
const code = view.querySelector('[data-testid="pipeline-code"]');
return {
  text: screenText(view),
  caption: seenText(view.querySelector('[data-testid="pagination-info"]')),
  rows: seenText(view.querySelector('[data-testid="result-json"]')),
  code: seen(code) ? code.innerText.trim() : null,
  stages: [...view.querySelectorAll('[data-testid="aggregation-stage"]')].map((s) => seenText(s)),
  stageError: seenText(view.querySelector('[data-testid="stage-error"]')),
  pipelineError: seenText(view.querySelector('[data-testid="pipeline-error"]')),
  runError: seenText(view.querySelector('[data-testid="pipeline-run-error"]')),
  editor: editor ? [...editor.querySelectorAll('.cm-line')].map((l) => l.textContent).join('\\n') : null,
  focused: !!(editor && editor.contains(document.activeElement)),
  operator: (view.querySelector('select[aria-label="Stage operator"]') || {}).value || null,
  loading: seen(view.querySelector('.tw-loading-overlay')),
  dialog: screenText([...document.querySelectorAll('[role="dialog"]')].pop() || null),
};
"""

RECORD_RUNS = """
const client = t.mongoServiceClient;
const send = client.executeQuery.bind(client);
window.__sentRuns = [];
client.executeQuery = (id, body, options) => {
  window.__sentRuns.push(JSON.parse(JSON.stringify(body)));
  return send(id, body, options);
};
"""

# WebKitGTK asks with a popover of its own before a page may read the clipboard; the page is
# handed the text as the clipboard would hand it.
CLIPBOARD_HOLDS = "window.__clipboardText = arguments[0]; navigator.clipboard.readText = async () => window.__clipboardText;"

PAGE_HELD_LIMIT_MS = 10_000

USER_CODE = "Error executing user code: "
STAGES_KEPT = " Your existing stages have been kept."
# Each once held the page's thread: the last one for good, as the page walked 2^40 values.
HOSTILE_PIPELINES = [
    ("an endless loop", "[{$match: {n: (() => { for (;;) {} })()}}]",
     "The script ran too long and was stopped"),
    ("a join over 2^32-1 elements", '[{$match: {n: (() => { var a = []; a.length = 4294967295; return a.join(",") })()}}]',
     "Invalid array length: at most 1000000 elements"),
    ("one array shared forty times over", "[{$match: {n: (() => { var a = [1]; for (let i = 0; i < 40; i++) a = [a, a]; return a })()}}]",
     "The script's result is too large: at most 1000000 values"),
]



class AggregationFlows(unittest.TestCase):
    """One signed-in window; the tests run in their numbered order on one aggregation tab."""

    @classmethod
    def setUpClass(cls):
        # opened as the explorer opens it, so the explorer lists what the flows make
        cls.world = open_shared_world(EMAIL, PASSWORD, seed=seeding(SEED, CITIES), opening="selectConnection")
        cls.app = cls.world.app
        cls.connection_id = cls.world.connection_id
        cls.screen = Screen(cls.app)
        try:
            # the run bodies as the page hands them to the backend client (the request log keeps no bodies)
            page(cls.app, RECORD_RUNS)
        except BaseException:
            cls.world.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    def setUp(self):
        # A flow that failed may have left its dialog open over the tab; the next one starts without it.
        if "problem" not in self.screen.locate("button", "Close", '[role="dialog"]', enabled=True):
            self.press("Close", True)
            self.view(lambda v: not v["dialog"], "the dialog a failed flow left would not close", 60.0)

    def tearDown(self):
        screenshot_on_failure(self, self.app)

    # -- helpers

    def view(self, predicate, what, timeout=60.0):
        return wait_for_view(self, self.app, VIEW, predicate, what, timeout)

    def press(self, name, in_dialog=False):
        """A real click on the tab's (or the last dialog's) enabled button."""
        self.screen.press(name, '[role="dialog"]' if in_dialog else AGGREGATION)

    def write_stage(self, text):
        """Types the selected stage's body with real keys (Screen.fill), then Escape for any completion list."""
        self.screen.fill(EDITOR, text)
        self.screen.keys("Escape")
        self.view(lambda v: v["editor"] == text, f"the stage editor did not take {text!r}", 60.0)

    def backend_port(self):
        return wait_until(lambda: self.app.execute("return window.__tarnwickTest.mongoServiceClient.cachedPort();"), 60.0, 0.2)

    def pipelines_sent(self):
        return self.app.execute("return window.__sentRuns;")

    def forget_sent(self):
        self.app.execute("window.__sentRuns = [];")

    # -- the flow

    def test_1_an_empty_pipeline_runs_as_match_all(self):
        page(self.app, """t.stores.useTabsStore.getState().addTab({type: 'aggregation', title: 'aggregate: orders',
            connectionId: arguments[0], database: 'shop', collection: 'orders'});""", self.connection_id)
        self.view(lambda v: v["caption"] == "Documents 1 to 50", "the first run showed no page")
        self.forget_sent()
        self.press("Execute")
        # the page before showed the same caption: the run sent is what tells that the click landed
        self.assertTrue(wait_until(self.pipelines_sent, 60.0, 0.1), "Execute sent no run")
        self.view(lambda v: v["caption"] == "Documents 1 to 50" and not v["loading"], "Execute showed no page")
        sent = self.pipelines_sent()
        self.assertEqual([b["pipeline"] for b in sent], [[{"$match": {}}]])
        self.assertEqual(sent[0]["operation"], "AGGREGATE")
        self.press("Query Code")
        self.view(lambda v: v["code"] == "[]" and "0 enabled stages" in v["text"], "Query Code did not show []")
        self.press("Pipeline output")

    def test_2_two_stages_run_page_by_page_to_the_end(self):
        self.press("Add Stage")
        self.view(lambda v: v["focused"] and v["editor"] == '{\n  "<field>": "<value>"\n}', "the new stage's editor was not focused")
        self.write_stage("{n: {$gte: 1}} // every order")
        self.press("Add Stage")
        self.screen.choose(OPERATOR, "$group")
        self.view(lambda v: v["operator"] == "$group" and '"_id": "$<field>"' in (v["editor"] or ""), "$group did not take its template")
        self.write_stage('{_id: "$n", orders: {$sum: 1}}')
        self.forget_sent()
        self.press("Execute")
        self.view(lambda v: v["caption"] == "Documents 1 to 50" and '"orders": 1' in v["rows"], "the pipeline did not run")
        self.assertEqual(self.pipelines_sent()[-1]["pipeline"],
                         [{"$match": {"n": {"$gte": 1}}}, {"$group": {"_id": "$n", "orders": {"$sum": 1}}}])
        self.press("Next page")
        self.view(lambda v: v["caption"] == "Documents 51 to 100", "no second page")
        self.press("Jump to end")
        self.view(lambda v: v["caption"] == "Documents 101 to 120 of 120", "the jump did not land on page 3")
        self.press("Query Code")
        code = json.loads(self.view(lambda v: v["code"] not in (None, "[]"), "no pipeline preview")["code"])
        self.assertEqual(code[1], {"$group": {"_id": "$n", "orders": {"$sum": 1}}})
        self.press("Pipeline output")

    def test_3_a_blank_body_is_named_and_blocks_the_run(self):
        self.write_stage("   ")
        self.view(lambda v: v["stageError"] == "Enter a query for $group.", "no error under the blank stage")
        self.view(lambda v: "Enter a query for $group." in v["pipelineError"], "no Pipeline Error")
        self.forget_sent()
        self.press("Execute")
        self.view(lambda v: v["runError"] == "Enter a query for $group.", "the blocked run said nothing")
        self.assertEqual(self.pipelines_sent(), [], "a pipeline with a blank stage was sent")
        self.write_stage('{_id: "$city", orders: {$sum: 1}}')
        self.view(lambda v: not v["stageError"] and not v["pipelineError"], "the mended stage kept its error", 60.0)

    def test_4_a_refused_pipeline_opens_query_failed(self):
        self.screen.click(STAGE)  # the first stage
        self.write_stage("{n: {$nosuch: 1}}")
        self.view(lambda v: not v["pipelineError"] and not v["stageError"], "the stage did not check out", 60.0)
        self.press("Execute")
        state = self.view(lambda v: "Query Failed" in v["dialog"], "no Query Failed dialog")
        self.assertIn("$nosuch", state["dialog"])
        self.press("Close", True)
        self.view(lambda v: "Query Failed" not in v["dialog"], "the dialog stayed")
        self.write_stage("{n: {$lte: 60}}")

    def test_5_cancelling_a_run_changes_nothing(self):
        port = self.backend_port()
        before = self.view(lambda v: len(v["stages"]) == 2, "two stages expected")
        control(port, "POST", "/__test/delays", {"method": "POST", "path": f"/api/v1/mongo/execute/{self.connection_id}", "ms": 30000})
        self.press("Execute")
        self.view(lambda v: v["loading"] and "Executing pipeline..." in v["text"], "no loading overlay")
        self.press("Cancel operation")
        state = self.view(lambda v: not v["loading"], "the overlay stayed")
        self.assertNotIn("Query Failed", state["dialog"])
        self.assertEqual(state["runError"], "")
        self.assertEqual(state["stages"], before["stages"])
        self.assertEqual(state["editor"], before["editor"])
        control(port, "DELETE", "/__test/delays")
        self.press("Execute")
        self.view(lambda v: '"_id": "Oslo"' in v["rows"] and v["caption"] == "Documents 1 to 3", "the run after the cancel showed nothing")

    def test_6_create_view_makes_a_queryable_collection(self):
        self.press("Create View")
        self.view(lambda v: "This will create a MongoDB view using your pipeline with 2 enabled stage(s)." in v["dialog"], "no Create View dialog")
        self.screen.fill(self.screen.field("View Name", '[role="dialog"]'), "  orders_by_city ")
        self.press("Create View", True)
        # read on its own: the whole page's text in every poll of the view cost the page its thread
        self.screen.shows('View "orders_by_city" created successfully', timeout=60)
        self.view(lambda v: not v["dialog"], "the Create View dialog stayed open")
        expand = '[data-testid="database-shop"] button[aria-label="Expand"]'
        if wait_until(lambda: self.app.execute("return !!document.querySelector(arguments[0]) || !!document.querySelector("
                                               "'[data-testid=\"database-shop\"] button[aria-label=\"Collapse\"]');", expand), 60.0, 0.2) \
                and self.app.execute("return !!document.querySelector(arguments[0]);", expand):
            self.screen.click(expand)
        self.assertTrue(wait_until(lambda: "orders_by_city" in self.app.execute(TREE)["collections"], 60.0, 0.3),
                        f"the explorer does not list the view: {self.app.execute(TREE)['collections']}")
        page(self.app, """t.stores.useTabsStore.getState().addTab({type: 'collection', title: 'orders_by_city',
            connectionId: arguments[0], database: 'shop', collection: 'orders_by_city'});""", self.connection_id)
        self.screen.wait_text('[data-testid="collection-view"] [data-testid="pagination-info"]', lambda t: t == "Documents 1 to 3",
                              "the view's collection tab showed no page", timeout=60)
        self.screen.shows('"orders": 20', '[data-testid="collection-view"] [data-testid="result-viewer"]', timeout=60)

    def paste_pipeline(self, text):
        """The clipboard holds text; a real click on More, then on Paste Pipeline."""
        self.app.execute(CLIPBOARD_HOLDS, text)
        self.screen.click("button", "More", '[data-testid="aggregation-view"] [role="toolbar"]')
        self.screen.click('[role="menuitem"]', "Paste Pipeline")

    def test_7_a_hostile_pasted_pipeline_leaves_the_window_responsive(self):
        self.screen.click(".tw-worktab__title", "aggregate: orders")
        self.screen.seen('[data-testid="aggregation-view"]', timeout=60.0)
        before = self.view(lambda v: True, "no aggregation view")["stages"]
        for name, text, message in HOSTILE_PIPELINES:
            with self.subTest(name):
                self.app.execute(START_BEATS)
                self.paste_pipeline(text)
                # the failure is kept in the activity panel beside the tab
                card = 'article.tw-activity__card[aria-label="Unable to load pipeline"] p'
                self.screen.seen(card, USER_CODE + message + STAGES_KEPT, timeout=60.0)
                gap = self.app.execute(LONGEST_GAP)
                print(f"[FIGURE] pasting {name}: the page's thread went at most {gap:.0f} ms without a beat", flush=True)
                # Read on the page's thread, these held it for a minute or for good; a busy machine
                # alone can stretch a beat past a second, so the limit is one only that fault reaches.
                self.assertLess(gap, PAGE_HELD_LIMIT_MS, f"the page's thread was held for {gap:.0f} ms")
                self.assertEqual(self.view(lambda v: True, "no view")["stages"], before)
                # read off the page's thread: the worker loaded from the window's own scheme
                self.assertEqual(page(self.app, "return t.shellParser.shellScriptThread();"), "worker")
        self.screen.picture("aggregation-hostile-paste")
        # the worker that read the hostile ones still reads the next paste
        self.paste_pipeline("[{$limit: 5}]")
        self.view(lambda v: len(v["stages"]) == 1 and v["operator"] == "$limit", "the ordinary paste did not load")

    def test_8_a_pasted_command_with_options_points_to_the_shell(self):
        before = self.view(lambda v: True, "no aggregation view")["stages"]
        self.paste_pipeline("db.orders.aggregate([{$limit: 1}], {allowDiskUse: true})")
        card = 'article.tw-activity__card[aria-label="Unable to load pipeline"] p'
        self.screen.seen(card, "Aggregation options are not supported in the stage builder. "
                               "Use Shell to run this command with its options." + STAGES_KEPT, timeout=60.0)
        self.assertEqual(self.view(lambda v: True, "no view")["stages"], before)


if __name__ == "__main__":
    unittest.main()
