"""The workspace in the real window, signed in to the cloud stand-in, with the
local backend stand-in under the supervisor and the MongoDB stand-in's sample
data: connecting from the home, browsing, tabs, the explorer's dialogs, a
database copy as a task, recovery after the backend is killed, and the
session reset at a reload. Read and worked as a user does (workspace_world's
ExplorerSteps and TREE over screen.Screen: what is seen, real clicks and keys)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from keyboard import focus, press, window_ids  # noqa: E402
from page_actions import open_activity_panel  # noqa: E402
from plumbing_world import control, page  # noqa: E402
from screen import Screen  # noqa: E402
from signed_in_world import SignedInWorld  # noqa: E402
from workspace_world import DIALOGS, TREE, ExplorerSteps  # noqa: E402
EMAIL = "grace@example.com"
PASSWORD = "workspace flows pass"

PORT = "return window.__tarnwickTest.mongoServiceClient.cachedPort();"


class WorkspaceFlows(ExplorerSteps, unittest.TestCase):
    """One signed-in window for the whole class; the tests run in their numbered order."""

    @classmethod
    def setUpClass(cls):
        cls.world = SignedInWorld(EMAIL, PASSWORD)
        cls.app = cls.world.app
        cls.connection_id = cls.world.connection_id
        cls.screen = Screen(cls.app)

    @classmethod
    def tearDownClass(cls):
        cls.world.close()

    # -- helpers

    def tree(self):
        return self.app.execute(TREE)

    def wait_tree(self, predicate, what, timeout=60.0):
        seen = {}

        def check():
            seen.update(self.tree())
            return predicate(seen)

        if not wait_until(check, timeout, 0.2):
            self.fail(f"{what}; the page showed {dict(seen, text=seen.get('text', '')[:800])}")
        return seen

    def backend_port(self):
        return wait_until(lambda: self.app.execute(PORT), 60.0, 0.2)

    def requests(self, port):
        return control(port, "GET", "/__test/requests")

    def open_collections(self, database):
        if database not in self.tree()["databases"]:
            self.wait_tree(lambda t: database in t["databases"], f"no database {database}")
        self.expand(f"database-{database}")
        self.act(f"collections-{database}")

    # -- the flows

    def test_1_connect_from_home_browse_open_and_close_a_tab(self):
        page(self.app, "window.dispatchEvent(new Event('connection-status-change'));")
        self.act(f"available-{self.connection_id}")
        self.screen.press("Connect", f'[data-testid="available-{self.connection_id}"]')
        self.wait_tree(lambda t: t["statuses"] == ["connected"] and "shop" in t["databases"], "the connection never opened")

        self.open_collections("shop")
        self.wait_tree(lambda t: "customers" in t["collections"], "the shop collections never showed")
        expected = page(self.app, "return await t.mongoServiceClient.getDetailedCollectionStats(arguments[0], 'shop', 'customers');",
                        self.connection_id)
        # The pointer rests on the name and then double-clicks it, as a person's would.
        name = '[data-testid="collection-customers"] .tw-stats-anchor'
        self.screen.hover(name)
        card = self.screen.wait_text('.tw-stats-card[aria-label="customers"]', lambda t: "Count:" in t and "Storage Size:" in t,
                                     "no statistics card")
        self.assertIn(f"Count:\n{expected['Count']}", card.replace("\t", "\n"))
        self.assertIn(str(expected["Size"]), card)

        self.screen.double_click(name)
        self.wait_tree(lambda t: t["tabs"] == ["customers"], "the double-click opened no tab")
        # the card does not stay over the new tab's query editor
        self.assertTrue(wait_until(lambda: self.app.execute("return !document.querySelector('.tw-stats-card');"), 60.0, 0.1),
                        "the statistics card stayed open after the double-click")
        # A real key press: the window's menu must leave Ctrl+W to the page.
        window = wait_until(lambda: window_ids("Tarnwick"))[0]
        focus(window)
        press("ctrl+w")
        self.wait_tree(lambda t: t["tabs"] == [] and t["home"], "Ctrl+W left the tab open")
        self.assertTrue(window_ids("Tarnwick"), "Ctrl+W closed the window")

    def test_2_create_a_database_and_a_collection_rename_clear_and_drop_it(self):
        port = self.backend_port()
        control(port, "DELETE", "/__test/requests")
        self.menu(f"connection-{self.connection_id}", "Add Database")
        self.dialog([["Database Name", "sales"]], "Create Database")
        self.wait_tree(lambda t: "sales" in t["databases"], "the new database never showed")
        created = [r["url"] for r in self.requests(port) if r["method"] == "POST" and "/databases/" in r["url"]]
        self.assertEqual(created, [f"/api/v1/databases/{self.connection_id}/sales?with_dummy_collection=true"])

        self.menu("database-sales", "Add Collection")
        self.dialog([["Collection Name", "invoices"]], "Add Field")
        self.screen.press("Create Collection", DIALOGS)
        self.open_collections("sales")
        self.wait_tree(lambda t: "invoices" in t["collections"], "the new collection never showed")

        self.menu("collection-invoices", "Rename Collection")
        self.dialog([["New Collection Name", "bills"]], "Rename Collection")
        self.wait_tree(lambda t: "bills" in t["collections"] and "invoices" not in t["collections"], "no rename")

        self.menu("collection-bills", "Clear Collection")
        self.screen.press("Clear Collection", DIALOGS)
        cleared = wait_until(lambda: [r for r in self.requests(port) if r["url"].endswith("/sales/bills/clear")], 60.0, 0.2)
        self.assertTrue(cleared, "no clear request")

        self.menu("collection-bills", "Drop Collection")
        self.screen.press("Drop Collection", DIALOGS)
        self.wait_tree(lambda t: "bills" not in t["collections"], "the dropped collection stayed")

    def test_3_copy_and_paste_a_database_runs_a_task_and_the_copy_appears(self):
        self.menu("database-shop", "Copy Database")
        self.menu(f"connection-{self.connection_id}", "Paste Database")
        dialog = self.wait_tree(lambda t: "Choose a name for the database copy" in t["dialog"], "no Copy Database dialog")
        self.assertIn("The source name already exists here.", dialog["dialog"])
        self.screen.seen("button", "Copy Database", DIALOGS)
        self.assertIn("problem", self.screen.locate("button", "Copy Database", DIALOGS, enabled=True),
                      "the button is off for the source's name")
        self.dialog([["Database Name", "shop_copy"]], "Copy Database")
        task = wait_until(lambda: page(self.app, """
            const tasks = Object.values(t.stores.useTaskProgressStore.getState().tasks);
            return tasks.find((task) => task.type === 'database-copy' &&
              ['completed', 'failed', 'aborted'].includes(task.status)) || null;"""), 60.0, 0.3)
        self.assertTrue(task, page(self.app, "return t.stores.useTaskProgressStore.getState().tasks;"))
        self.assertEqual(task["status"], "completed", task)
        self.assertEqual(task["title"], "Copying database shop to shop_copy")
        self.wait_tree(lambda t: "shop_copy" in t["databases"], "the copy never showed without a manual refresh")
        open_activity_panel(self.screen)
        self.wait_tree(lambda t: "Copying database shop to shop_copy" in t["text"], "the activity panel shows no copy task")

    def test_4_a_killed_backend_disconnects_everything_and_recovery_reopens_each_connection_once(self):
        old_port = self.backend_port()
        try:
            control(old_port, "POST", "/__test/exit", {})
        except OSError:
            pass  # it ends without an answer
        # How soon is the health check's schedule, which its unit tests hold to a fake clock; a
        # stopwatch here would measure the machine's load instead.
        self.wait_tree(lambda t: t["statuses"] == ["disconnected"], "the connection never showed disconnected", 60.0)
        new_port = wait_until(lambda: (p := self.app.execute(PORT)) and p != old_port and p, 60.0, 0.3)
        self.assertTrue(new_port, "no new backend port")
        self.wait_tree(lambda t: t["statuses"] == ["connected"], "the connection never came back", 60.0)
        # A second re-open of the same recovery would have left before a request the page sends
        # once it has drawn the connected tree.
        self.app.execute_async("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));")
        page(self.app, "await t.mongoServiceClient.getConnections(); return true;")
        self.assertTrue(wait_until(lambda: [r for r in self.requests(new_port)
                                            if r["method"] == "GET" and r["url"].split("?")[0] == "/api/v1/connections/"], 60.0, 0.2))
        opens = [r for r in self.requests(new_port) if r["method"] == "GET" and r["url"] == f"/api/v1/connections/{self.connection_id}"]
        self.assertEqual(len(opens), 1, opens)

    def test_5_a_reload_empties_the_tabs_and_closes_the_connections(self):
        self.act("collection-customers", "dblclick") if "customers" in self.tree()["collections"] else None
        port = self.backend_port()
        control(port, "DELETE", "/__test/requests")
        page(self.app, """t.stores.useTabsStore.getState().addTab({type: 'collection', title: 'orders',
            connectionId: arguments[0], database: 'shop', collection: 'orders'});""", self.connection_id)
        page(self.app, "await t.persistence.flushPersistence();")  # the stores write their records
        self.app.reload(timeout=60)
        self.wait_tree(lambda t: t["home"], "no workspace after the reload", 60.0)
        state = page(self.app, """
            await t.persistence.whenHydrated(t.stores.useTabsStore);
            await new Promise((resolve) => setTimeout(resolve, 1000));
            return {tabs: t.stores.useTabsStore.getState().tabs.length,
                    open: t.stores.useConnectionStore.getState().selectedConnections.length};""")
        self.assertEqual(state, {"tabs": 0, "open": 0})
        closes = [r["url"] for r in self.requests(port) if r["method"] == "POST" and r["url"].endswith("/close")]
        self.assertEqual(closes, [f"/api/v1/connections/{self.connection_id}/close"])


if __name__ == "__main__":
    unittest.main()
