"""A database's roles and users in the real window, against a MongoDB stand-in that asks for
a login (a root user seeded): a role with a collection privilege and an inherited role is
created and edited, a user holding it signs in and can only read, both are deleted; a login
without user rights sees the permissions panel; the new user's password stays out of every
log, file and page store. Each is read and worked as a user does (screen.Screen): texts a user
sees, real clicks and keys."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from connection_world import PAGE_STORAGE, files_containing  # noqa: E402
from harness import screenshot_on_failure  # noqa: E402
from mongo_driver import run_script  # noqa: E402
from plumbing_world import page  # noqa: E402
from screen import ON_SCREEN, Screen  # noqa: E402
from signed_in_world import TabViewSteps, open_shared_world  # noqa: E402
from workspace_world import connection_config  # noqa: E402

EMAIL = "barbara@example.com"
PASSWORD = "rbac flows pass"
ROOT = {"user": "root", "pwd": "root-Pa55 word", "db": "admin", "roles": ["root"]}
PLAIN = ("plain", "plain-Pa55")
READER_PASSWORD = "Reader-s3cret-Pa55"

# Bodies for mongo_driver.run_script, run with `client` signed in as one of the users.
SEED = """
await client.db('app').collection('items').insertMany([{ n: 1 }, { n: 2 }]);
await client.db('admin').command({ createUser: 'plain', pwd: 'plain-Pa55', roles: [{ role: 'read', db: 'app' }] });
return true;
"""

READ_AND_WRITE = """
const items = client.db('app').collection('items');
const count = await items.countDocuments();
try { await items.insertOne({ n: 3 }); return { count, inserted: true }; }
catch (e) { return { count, inserted: false, code: e.code }; }
"""

# What the active tab shows, and the last dialog.
# (ON_SCREEN: texts drawn where a user sees them, rows drawn in view.)
VIEW = ON_SCREEN + """
const view = [...document.querySelectorAll('[data-testid^="tab-view-"]')].find((v) => !v.hidden);
const dialog = [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')].pop();
const panel = view && [...view.querySelectorAll('[role="tabpanel"]')].find((p) => !p.hidden);
return {
  text: view ? screenText(view) : '',
  panel: panel ? screenText(panel) : '',
  rows: panel ? [...panel.querySelectorAll('tbody tr')].filter(__drawn).map((r) => [...r.querySelectorAll('td')].map((c) => c.innerText.trim())) : [],
  dialog: dialog ? screenText(dialog) : '',
  toasts: screenText(document.body),
};
"""

class MongoRbacFlows(TabViewSteps, unittest.TestCase):
    """One signed-in window connected as root; the tests run in their numbered order."""
    VIEW = VIEW

    @classmethod
    def setUpClass(cls):
        def seed(mongo):
            cls.run_node(mongo.port, ROOT["user"], ROOT["pwd"], "admin", SEED)

        cls.world = open_shared_world(EMAIL, PASSWORD, seed=seed, opening="selectConnection", mongo_users=[ROOT])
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

    @staticmethod
    def run_node(port, user, password, source, body):
        address = f"mongodb://{user}:{password.replace(' ', '%20')}@127.0.0.1:{port}/?directConnection=true&authSource={source}"
        return run_script(address, body, timeout=60)

    # -- helpers

    def confirm_delete(self, title):
        self.view(lambda v: title in v["dialog"], f"no {title} question")
        self.press("Delete", in_dialog=True)
        self.view(lambda v: v["dialog"] == "", "the question stayed open")

    def listed(self, kind, query=""):
        return page(self.app, "return await t.mongoServiceClient.makeRequest(arguments[0]);",
                    f"/users/{self.connection_id}/app/{kind}{query}")

    # -- the flows

    def test_1_a_role_with_a_collection_privilege_and_an_inherited_role_is_created_and_edited(self):
        # the tool of the selected database, in the navigation rail
        self.screen.click('[data-testid="database-app"]', timeout=60)
        self.screen.click('nav[aria-label="Workspace"] button', "MongoDB RBAC", timeout=60, enabled=True)
        shown = self.view(lambda v: "MongoDB RBAC Management" in v["text"] and len(v["rows"]) == 5, "the roles never listed")
        self.assertIn("Connection: Sample", shown["text"])
        self.assertTrue(all("Built-in" in row[0] for row in shown["rows"]), shown["rows"])
        self.assertNotIn("Showing", shown["panel"])

        self.press("Create Role")
        self.view(lambda v: "Create New Role" in v["dialog"], "no role dialog")
        self.press("Create", in_dialog=True)
        self.view(lambda v: "Role name is required" in v["dialog"], "an empty name was taken")
        self.fill([["Role Name", "itemReader"], ["Resource Type 1", "collection"]])
        self.fill([["Collection Name 1", "items"]])
        self.press("find", in_dialog=True)
        self.press("+ Add Inherited Role", in_dialog=True)
        self.fill([["Role 1", "read"]])
        self.press("Create", in_dialog=True)
        self.view(lambda v: v["dialog"] == "" and 'Role "itemReader" has been created successfully.' in v["toasts"],
                  "the role was not created")
        # custom roles come first: a sixth role makes a second page
        paged = self.view(lambda v: "Showing 1–5 of 6 roles" in v["panel"], "no pager over six roles")
        self.assertEqual(paged["rows"][0][0], "itemReader")
        self.press("Page 2")
        self.view(lambda v: "Showing 6–6 of 6 roles" in v["panel"] and len(v["rows"]) == 1, "page 2 was not shown")
        stored = [r for r in self.listed("roles", "?role_filter=custom")["data"] if r["role"] == "itemReader"]
        self.assertEqual(stored, [{"_id": "app.itemReader", "role": "itemReader", "db": "app", "isBuiltin": False,
                                   "privileges": [{"resource": {"db": "app", "collection": "items"}, "actions": ["find"]}],
                                   "roles": [{"role": "read", "db": "app"}]}])

        self.fill([["Filter roles", "custom"]], in_dialog=False)
        self.view(lambda v: [r[:3] for r in v["rows"]] == [["itemReader", "1 privilege(s)", "1 inherited role(s)"]],
                  "the custom role was not listed")
        self.press("Edit role itemReader")
        self.view(lambda v: "Edit Role: itemReader" in v["dialog"], "no edit dialog")
        self.press("listIndexes", in_dialog=True)
        self.press("Update", in_dialog=True)
        self.view(lambda v: v["dialog"] == "" and 'Role "itemReader" has been updated successfully.' in v["toasts"],
                  "the role was not updated")
        edited = [r for r in self.listed("roles", "?role_filter=custom")["data"] if r["role"] == "itemReader"][0]
        self.assertEqual(edited["privileges"][0]["actions"], ["find", "listIndexes"])

    def test_2_a_user_holding_the_role_only_reads_then_both_are_deleted(self):
        self.press("Users")
        self.view(lambda v: "Create User" in v["panel"] and "No users found" in v["panel"], "no users tab")
        self.press("Create User")
        self.view(lambda v: "Create New User" in v["dialog"], "no user dialog")
        self.fill([["Username", "reader"], ["Password", READER_PASSWORD]])
        self.press("+ Add Role", in_dialog=True)
        self.fill([["Database 1", "app"]])
        self.fill([["Role 1", "itemReader"]])
        self.press("Create", in_dialog=True)
        self.view(lambda v: v["dialog"] == "" and [r[:2] for r in v["rows"]] == [["reader", "itemReader"]],
                  "the user was not created and listed")

        outcome = self.run_node(self.world.mongo.port, "reader", READER_PASSWORD, "app", READ_AND_WRITE)
        self.assertEqual(outcome, {"count": 2, "inserted": False, "code": 13})

        self.press("Delete user reader")
        self.confirm_delete("Delete User: reader")
        self.view(lambda v: any("No users found" in c for r in v["rows"] for c in r), "the user stayed")
        self.press("Roles")
        self.press("Delete role itemReader")
        self.confirm_delete("Delete Role: itemReader")
        self.view(lambda v: any("No roles found" in c for r in v["rows"] for c in r), "the role stayed")
        self.assertEqual(self.listed("users")["data"], [])

        # the password went to the server once and is kept nowhere
        self.assertNotIn(READER_PASSWORD, page(self.app, PAGE_STORAGE))
        world = os.environ["TARNWICK_E2E_WORLD"]
        self.assertEqual([p for p in files_containing(world, READER_PASSWORD) if "/keyrings/" not in p], [])
        self.assertEqual(files_containing(self.app.workdir, READER_PASSWORD), [], "the window's logs hold the password")
        self.assertEqual(files_containing(self.world.install.root, READER_PASSWORD), [])

    def test_3_a_login_without_user_rights_sees_the_permissions_panel(self):
        created = page(self.app, "return await t.mongoServiceClient.createConnection(arguments[0]);",
                       connection_config(self.world.mongo.port, name="Plain", login=PLAIN))
        plain = (created.get("data") or created)["id"]
        page(self.app, """await t.stores.useConnectionStore.getState().selectConnection(arguments[0]);
            t.stores.useTabsStore.getState().addTab({type: 'mongodb-rbac', title: 'MongoDB RBAC: app',
              connectionId: arguments[0], database: 'app', collection: ''});""", plain)
        shown = self.view(lambda v: "Additional MongoDB permissions required" in v["panel"], "no permissions panel")
        self.assertIn("The MongoDB user for this connection cannot view roles in “app”.", shown["panel"])
        self.assertIn("Connection: Plain", shown["text"])
        self.press("Users")
        self.view(lambda v: "cannot view users in “app”." in v["panel"], "the users tab did not explain the refusal")


if __name__ == "__main__":
    unittest.main()
