"""The AI assistant in the real window: a question turned into a find that is applied and
then run, a pipeline applied to the stage list, a scripted two-statement answer refused,
a rate-limited AI service named as busy, the context's count of the documents it was built
from, and a question the generator cannot read named as not understood. Read and worked as a user
does (screen.Screen)."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from harness import screenshot_on_failure  # noqa: E402
from mongo_driver import seeding  # noqa: E402
from plumbing_world import page  # noqa: E402
from screen import ON_SCREEN, Screen  # noqa: E402
from signed_in_world import open_shared_world  # noqa: E402

EMAIL = "ada@example.com"
PASSWORD = "ai flows pass phrase"
GENERATE = "/api/v1/ai/generate-query"
# A collection of the suite's own: the sample data set's shop.orders has other fields, and the
# context's sample of its first documents would name none the questions use.
COLLECTION_NAME = "bookings"

# Run with `client` and `args` (mongo_driver.seeding) before the window opens.
SEED = """
await client.db('shop').collection(args[0]).insertMany(
  Array.from({ length: 30 }, (_, i) => ({ n: i + 1, city: ['Oslo', 'Rome', 'Lima'][i % 3], amount: i })));
await client.db('shop').collection(args[1]).insertMany(
  Array.from({ length: args[2] }, (_, i) => ({ n: i + 1, city: ['Oslo', 'Rome'][i % 2] })));
"""
# A collection larger than the sample the context is built from.
LARGE_COLLECTION = "visits"
LARGE_COUNT = 120
CONTEXT_SAMPLE = 50

# What a user reads in the assistant's dialog (null when it is not open).
DIALOG = ON_SCREEN + """
const dialog = document.querySelector('[data-testid="ai-assistant"]');
if (!dialog) return null;
return {
  status: seenText(dialog.querySelector('[data-testid="ai-context-status"]')),
  preview: seenText(dialog.querySelector('[data-testid="ai-query-preview"]')),
  alert: seenText(dialog.querySelector('[role="alert"]')),
};
"""

# What a user sees of a tab (arguments[0]): the Query editor's lines, the JSON results, the stages
# and the window's text.
VIEW = ON_SCREEN + """
const view = __lastLaidOut(arguments[0]);
if (!view) return null;
return {
  lines: [...view.querySelectorAll('[contenteditable="true"][aria-label="Query"] .cm-line')].map((l) => l.textContent).join(''),
  rows: seenText(view.querySelector('[data-testid="result-json"]')),
  stages: [...view.querySelectorAll('[data-testid="aggregation-stage"]')].map(seenText).filter(Boolean),
  text: screenText(document.body),
};
"""

COLLECTION = '[data-testid="collection-view"]'
AGGREGATION = '[data-testid="aggregation-view"]'
DIALOG_ROOT = '[data-testid="ai-assistant"]'


class AiFlows(unittest.TestCase):
    """One signed-in window; the tests run in their numbered order."""

    @classmethod
    def setUpClass(cls):
        cls.world = open_shared_world(EMAIL, PASSWORD, seed=seeding(SEED, COLLECTION_NAME, LARGE_COLLECTION, LARGE_COUNT), opening="selectConnection")
        cls.app = cls.world.app
        cls.screen = Screen(cls.app)
        cls.cloud = cls.world.cloud
        cls.connection_id = cls.world.connection_id

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    def tearDown(self):
        screenshot_on_failure(self, self.app)
        if "problem" not in self.screen.locate(DIALOG_ROOT):
            self.screen.press("Cancel", DIALOG_ROOT)
            self.assertTrue(wait_until(lambda: "problem" in self.screen.locate(DIALOG_ROOT), 30.0, 0.2), "the assistant stayed open")

    def press(self, name, root):
        """A real click on the enabled button in root (the last one laid out)."""
        self.screen.press(name, root)

    def wait(self, script, predicate, what, *args, timeout=60.0):
        seen = {}

        def check():
            seen["last"] = self.app.execute(script, *args)
            return seen["last"] is not None and predicate(seen["last"])
        self.assertTrue(wait_until(check, timeout, 0.2), f"{what}; last seen {json.dumps(seen.get('last'))[:600]}")
        return seen["last"]

    def open_tab(self, kind, collection=COLLECTION_NAME):
        page(self.app, """t.stores.useTabsStore.getState().addTab({type: arguments[1], title: arguments[2],
            connectionId: arguments[0], database: 'shop', collection: arguments[2]});""", self.connection_id, kind, collection)

    def assert_context_names(self, *fields):
        """The stand-in's rules answer only for fields the context names, so a question on
        fields the context lacks fails as a refused request; say so plainly instead."""
        names = page(self.app, """const context = await t.mongoServiceClient.getAiContext('find', new URLSearchParams(
            {connection_id: arguments[0], db_name: 'shop', collection_name: arguments[1]}), 'no context');
            return context.fields.map((field) => field.name);""", self.connection_id, COLLECTION_NAME)
        self.assertTrue(set(fields) <= set(names), f"the context names {names}, not all of {fields}")

    def ask(self, button, root, question):
        self.press(button, root)
        self.wait(DIALOG, lambda d: d["status"].startswith("Context ready"), "the context did not load")
        self.screen.fill(f"{DIALOG_ROOT} textarea", question)
        self.press("Generate", DIALOG_ROOT)

    def test_1_an_ai_find_is_applied_then_run(self):
        self.assert_context_names("city", "n")
        self.open_tab("collection")
        self.ask("Generate Find Query with AI", COLLECTION, "where city is Rome sorted by n descending")
        shown = self.wait(DIALOG, lambda d: d["preview"] != "", "no query was shown")
        self.assertIn('"city":"Rome"', shown["preview"])
        self.press("Use in editor", DIALOG_ROOT)
        self.wait(VIEW, lambda v: "Rome" in v["lines"] and "AI query applied" in v["text"], "the query did not reach the editor", COLLECTION)
        self.press("Execute", COLLECTION)
        self.wait(VIEW, lambda v: "Rome" in v["rows"] and "Oslo" not in v["rows"], "the run did not show only Rome's orders", COLLECTION)

    def test_2_an_ai_pipeline_is_applied(self):
        self.assert_context_names("city")
        self.open_tab("aggregation")
        self.ask("Generate Aggregation Pipeline with AI", AGGREGATION, "count by city")
        self.wait(DIALOG, lambda d: "$group" in d["preview"], "no pipeline was shown")
        self.press("Use in editor", DIALOG_ROOT)
        view = self.wait(VIEW, lambda v: len(v["stages"]) == 1 and "AI pipeline applied" in v["text"], "the stages were not replaced", AGGREGATION)
        self.assertIn("$group", view["stages"][0])

    def test_3_a_two_statement_answer_is_refused(self):
        self.cloud.fault(GENERATE, status=200, body={"success": True, "data": {"query": "db.bookings.find({}); db.bookings.find({})"}})
        self.open_tab("collection")
        self.ask("Generate Find Query with AI", COLLECTION, "where city is Oslo")
        self.wait(DIALOG, lambda d: "AI returned an unusable query" in d["alert"], "the answer was not refused")

    def test_4_a_rate_limited_service_is_busy(self):
        self.cloud.fault(GENERATE, status=429, body={"success": False, "error": "Rate limited", "code": "AI_PROVIDER_RATE_LIMIT"})
        self.open_tab("collection")
        self.ask("Generate Find Query with AI", COLLECTION, "where city is Lima")
        self.wait(DIALOG, lambda d: "AI service is busy" in d["alert"], "the rate limit was not shown")

    def test_5_the_context_says_how_many_documents_it_was_built_from(self):
        self.open_tab("collection", LARGE_COLLECTION)
        self.screen.click(f"{COLLECTION} button", text="Generate Find Query with AI")
        self.wait(DIALOG, lambda d: d["status"].startswith("Context ready"), "the context did not load")
        self.screen.click(f"{DIALOG_ROOT} button", text="Context")
        status = self.screen.wait_text(f'{DIALOG_ROOT} span[role="status"]', lambda t: t.startswith("Context ready"),
                                       "the context view named no context")
        # the service is shown the first documents, not the whole collection
        self.assertEqual(status, f"Context ready · {CONTEXT_SAMPLE} documents")
        self.screen.picture("ai-context-sample")
        self.screen.click(f"{DIALOG_ROOT} button", text="Back to question")

    def test_6_a_question_the_generator_cannot_read_is_named_as_not_understood(self):
        self.open_tab("collection")
        self.ask("Generate Find Query with AI", COLLECTION, "tell me something nice")
        alert = self.screen.wait_text(f'{DIALOG_ROOT} [role="alert"]', lambda t: "understand" in t,
                                      "the refused question was not named")
        self.assertIn("AI did not understand the question", alert)
        self.assertIn("Rephrase the question with the collection’s field names, then generate again.", alert)
        self.assertNotIn("Reload the collection context", alert)
        self.screen.picture("ai-not-understood")


if __name__ == "__main__":
    unittest.main()
