"""Teams in the real window: an owner and a member seeded in one organisation of the cloud
stand-in, the local backend stand-in started by the supervisor and pointed at that cloud, and a
MongoDB stand-in with access control on (the owner signs in to it with their own login). The
owner defines a read-only role in the "roles" tab and shares a cloud connection under it (the
cloud alone is asked); the member sees the shared connection, reads through it, has a write
refused by the local backend, and has the organisation's share list refused by the cloud. Under
a MongoDB role the share gets its own database login, made by the local backend: the member
connects as that login and is held to its role; removing the share drops the login, and when the
drop is refused the owner is told that the database user still exists."""
import json
import os
import sys
import unittest
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from connection_world import Ui, xpath_text  # noqa: E402
from mongo_driver import run_script  # noqa: E402
from page_actions import open_activity_panel  # noqa: E402
from plumbing_world import control, page  # noqa: E402
from screen import Screen  # noqa: E402
from team_world import TeamWindows  # noqa: E402
from workspace_world import MongoStandin, connection_config  # noqa: E402

OWNER = "olive@example.test"
MEMBER = "milo@example.test"
PASSWORD = "correct horse battery"
# The owner's own database login reads and writes every database and manages the users of "shop".
OWNER_LOGIN = ("olive", "olive's database password")
ROOT_LOGIN = ("root", "root database password")
DATABASE_USERS = [
    {"user": ROOT_LOGIN[0], "pwd": ROOT_LOGIN[1], "db": "admin", "roles": ["root"]},
    {"user": OWNER_LOGIN[0], "pwd": OWNER_LOGIN[1], "db": "admin",
     "roles": [{"role": "readWriteAnyDatabase", "db": "admin"}, {"role": "userAdmin", "db": "shop"}]},
]
# args: database, command; the server's answer (the test's own look at the server).
ADMIN_COMMAND = "return await client.db(args[0]).command(args[1]);"


def cloud_api(cloud, method, path, token=None, org=None, body=None):
    """A cloud call as a client makes it; (status, body)."""
    headers = {"X-Client-Type": "desktop", "X-Client-Platform": "linux", "Content-Type": "application/json"}
    if token:
        headers["Authorization"] = f"Bearer {token}"
    if org:
        headers["x-organization-id"] = org
    data = json.dumps(body).encode() if body is not None else None
    request = urllib.request.Request(cloud.url + "/api/v1" + path, data=data, method=method, headers=headers)
    try:
        with urllib.request.urlopen(request, timeout=10) as response:
            return response.status, json.loads(response.read() or b"null")
    except urllib.error.HTTPError as error:
        return error.code, json.loads(error.read() or b"null")


def session_of(cloud, email):
    status, answer = cloud_api(cloud, "POST", "/auth/login", body={"email": email, "password": PASSWORD})
    assert status == 200, answer
    data = answer["data"]
    return data["token"], data["user"]["id"], data["user"]["organizations"]["owned"][0]["orgId"]


class TeamFlows(TeamWindows, unittest.TestCase):
    def setUp(self):
        self.mongo = MongoStandin(users=DATABASE_USERS)
        self.addCleanup(self.mongo.close)
        self.start_team(OWNER, MEMBER, PASSWORD)
        self.owner_token, self.owner_id, self.org = session_of(self.cloud, OWNER)
        self.member_token, self.member_id, _ = session_of(self.cloud, MEMBER)

    def backend_requests(self, app):
        port = page(app, "return await t.mongoServiceClient.getPort();")
        return control(port, "GET", "/__test/requests")

    def cloud_requests(self):
        return [(entry["method"], entry["path"]) for entry in self.cloud.requests()]

    def mongo_admin(self, database, command):
        """A command run on the MongoDB stand-in as its root user, from outside the program."""
        user, password = (urllib.parse.quote(part, safe="") for part in ROOT_LOGIN)
        uri = f"mongodb://{user}:{password}@127.0.0.1:{self.mongo.port}/?authSource=admin"
        return run_script(uri, ADMIN_COMMAND, database, command, timeout=60)

    def share_logins(self):
        """The database logins made for shares on "shop": user name to roles."""
        users = self.mongo_admin("shop", {"usersInfo": 1})["users"]
        return {user["user"]: user["roles"] for user in users if user["user"].startswith("tw_share_")}

    def owner_connection(self, app):
        """The owner's cloud connection "Shop" under their own login, opened and listed; its id."""
        created = page(app, "return await t.mongoServiceClient.createConnection(arguments[0], 'cloud');",
                       connection_config(self.mongo.port, name="Shop", login=OWNER_LOGIN))
        connection_id = (created.get("data") or created)["id"]
        self.assertTrue(connection_id.startswith("cloud_"), created)
        page(app, "await t.mongoServiceClient.initializeConnection(arguments[0]);"
                  "await t.stores.useConnectionStore.getState().fetchAvailableConnections(); return true;", connection_id)
        return connection_id

    def open_shares_tab(self, app, connection_id):
        page(app, "t.stores.useTabsStore.getState().addTab({type: 'shared-connection', title: 'Shares: Shop',"
                  " connectionId: arguments[0], database: '', collection: ''}); return true;", connection_id)
        Ui(app).wait_text("Shared Connection Access", timeout=60)

    def work_in_owner_organisation(self, app):
        """The member works in the owner's organisation."""
        page(app, "const auth = t.stores.useAuthStore.getState();"
                  "const org = {...(auth.organizations.owned || {}), orgId: arguments[0], role: undefined};"
                  "sessionStorage.setItem('org', JSON.stringify(org));"
                  "t.stores.useAuthStore.setState({organizations: {...auth.organizations, selectedOrg: org}}); return true;",
             self.org)

    def press(self, app, xpath):
        ui = Ui(app)
        ui.press(ui.element(xpath))

    def type_into(self, app, placeholder, text):
        ui = Ui(app)
        ui.fill(ui.element(f"(//*[@role='dialog'])[last()]//input[@placeholder={xpath_text(placeholder)}]"), text)

    def choose(self, app, label, value):
        """Picks an option of the native select inside the labelled entry in its list, as a user does (Screen.choose)."""
        ui = Ui(app)
        select = ui.element(f"(//*[@role='dialog'])[last()]//label[starts-with(normalize-space(.), {xpath_text(label)})]//select")
        ui.screen.choose(ui.target(select), value)

    def test_owner_defines_a_role_and_shares_under_it_through_the_cloud_alone(self):
        app = self.open_window(OWNER)
        connection_id = self.owner_connection(app)
        page(app, "t.stores.useTabsStore.getState().addTab({type: 'roles', title: 'Roles: Shop', connectionId: arguments[0],"
                  " database: '', collection: ''}); return true;", connection_id)
        ui = Ui(app)
        ui.wait_text("Team Connection Roles", timeout=60)
        ui.wait_text("No roles found. Create your first role to share this connection.")
        create = ui.element("//button[normalize-space(.)='Create Role'][not(@disabled)]", timeout=60)
        ui.press(create)
        ui.wait_text("Create New Role")
        self.type_into(app, "Enter role name", "Readers")
        self.type_into(app, "Describe the purpose of this role", "Reads the shop data")
        self.press(app, "(//*[@role='dialog'])[last()]//label[starts-with(normalize-space(.), 'shop (')]/input")
        ui.click("Create Role")
        ui.wait_text("Reads the shop data")
        self.assertIn(("POST", "/api/v1/roles"), self.cloud_requests())
        # the heading names the connection, not its id, and a read-only role shows its rights marked
        screen = Screen(app)
        screen.seen("p", "Managing roles for connection: Shop")
        granted = screen.seen(".tw-permission", "Read: granted")
        refused = screen.seen(".tw-permission", "Write: not granted")
        self.assertEqual((granted["text"].strip(), refused["text"].strip()), ("Read", "Write"))
        look = "return getComputedStyle(document.querySelector(arguments[0])).textDecorationLine;"
        self.assertEqual(app.execute(look, '.tw-permission[aria-label="Write: not granted"]'), "line-through")
        self.assertEqual(app.execute(look, '.tw-permission[aria-label="Read: granted"]'), "none")
        screen.painted('.tw-permission[aria-label="Read: granted"] svg')
        screen.picture("team-roles")

        self.press(app, "//button[@aria-label='Edit role Readers']")
        ui.wait_text("Edit Role")
        self.type_into(app, "Enter role name", "Shop readers")
        ui.click("Save Changes")
        self.assertTrue(wait_until(lambda: app.find_all("//button[@aria-label='Edit role Shop readers']"), 60))
        self.assertIn(("PUT", "/api/v1/roles/" + self.role_id_of(connection_id)), self.cloud_requests())

        self.open_shares_tab(app, connection_id)
        ui.wait_text("This connection hasn't been shared with anyone yet.")
        before = len(self.backend_requests(app))
        self.press(app, "//button[normalize-space(.)='Share Connection']")
        ui.wait_text("Share Connection with Team Members")
        member_button = ui.element(f"(//*[@role='dialog'])[last()]//button[contains(., {xpath_text(MEMBER)})]", timeout=60)
        self.assertFalse(app.find_all(f"(//*[@role='dialog'])[last()]//button[contains(., {xpath_text(OWNER)})]"),
                         "the signed-in owner is offered as a member")
        ui.press(member_button)
        self.choose(app, "Role Type", "custom")
        role_id = self.role_id_of(connection_id)
        self.assertTrue(wait_until(lambda: app.execute(
            "return !!document.querySelector(`[role=dialog] option[value='${arguments[0]}']`);", role_id), 60))
        self.choose(app, "Custom Team Role", role_id)
        sent_before = len(self.cloud_requests())
        ui.click("Share Connection")
        # the dialog closes, its success message goes on to the page, and the list reloads
        self.assertTrue(wait_until(lambda: not app.find_all("//*[@role='dialog']"), 60))
        ui.wait_text(MEMBER)
        shared = self.cloud_requests()[sent_before:]
        self.assertIn(("POST", "/api/v1/shared-connection"), shared)
        after = [entry for entry in self.backend_requests(app)[before:] if "team-connections/share" in json.dumps(entry)]
        self.assertEqual(after, [], "a custom-role share reached the local backend")
        ui.wait_text("Shop readers")
        self.assertNotIn("mongoDBRBAC", ui.body_text())
        self.wait_activity(app, "Connection shared")

    def wait_activity(self, app, title):
        """The workspace lists toasts in the activity panel; it is opened when it is not in view."""
        shown = lambda: title in Ui(app).body_text()  # noqa: E731
        if not wait_until(shown, 3):
            open_activity_panel(Ui(app).screen)
        self.assertTrue(wait_until(shown, 60), f"no {title!r} in the activity panel")

    def role_id_of(self, connection_id):
        status, answer = cloud_api(self.cloud, "GET", f"/roles?connection_id={connection_id[len('cloud_'):]}",
                                   self.owner_token, self.org)
        self.assertEqual(status, 200, answer)
        return answer["data"][0]["id"]

    def test_member_uses_a_shared_connection_within_a_read_only_role(self):
        # the cloud keeps the record apart from its password, as the local backend stores it there
        record = connection_config(self.mongo.port, name="Shop", login=OWNER_LOGIN)
        del record["auth"]["password"]
        status, made = cloud_api(self.cloud, "POST", "/teams/connections", self.owner_token, self.org,
                                 {"name": "Shop", "record": record, "secrets": {"password": OWNER_LOGIN[1]}})
        self.assertEqual(status, 200, made)
        cloud_id = made["data"]["id"]
        status, role = cloud_api(self.cloud, "POST", "/roles", self.owner_token, self.org, {
            "name": "Readers", "description": "Reads the shop data", "databaseNames": ["shop"],
            "collectionNames": [], "readWriteAccess": ["read"], "connectionId": cloud_id})
        self.assertEqual(status, 200, role)
        status, shared = cloud_api(self.cloud, "POST", "/shared-connection", self.owner_token, self.org, {
            "connectionId": cloud_id, "shares": [{"userId": self.member_id, "roleType": "custom", "roleId": role["data"]["id"]}]})
        self.assertEqual(status, 200, shared)

        app = self.open_window(MEMBER)
        self.work_in_owner_organisation(app)
        listed = page(app, "return await t.mongoServiceClient.getConnections();")
        shared_entry = [entry for entry in listed if entry.get("id") == f"cloud_{cloud_id}"]
        self.assertEqual(len(shared_entry), 1, listed)
        self.assertTrue(shared_entry[0].get("is_shared"), shared_entry)
        opened = page(app, "return await t.mongoServiceClient.initializeConnection(arguments[0]);", f"cloud_{cloud_id}")
        self.assertTrue(opened.get("is_connected"), opened)
        databases = page(app, "return await t.mongoServiceClient.listDatabases(arguments[0]);", f"cloud_{cloud_id}")
        self.assertIn("shop", json.dumps(databases))
        self.assertNotIn("events", json.dumps(databases))
        refused = page(app, "try { await t.mongoServiceClient.createCollection(arguments[0], 'shop', 'fresh');"
                            " return 'created'; } catch (e) { return {status: e.status, code: e.code}; }", f"cloud_{cloud_id}")
        self.assertEqual(refused, {"status": 403, "code": "FORBIDDEN"})

        page(app, "t.stores.useTabsStore.getState().addTab({type: 'shared-connection-all', title: 'All Shared Connections',"
                  " connectionId: '', database: '', collection: ''}); return true;")
        ui = Ui(app)
        ui.wait_text("Only organization owners can view all shared connections across the organization.", timeout=60)
        self.assertNotIn(("GET", "/api/v1/shared-connection/organization"), self.cloud_requests())
        status, answer = cloud_api(self.cloud, "GET", "/shared-connection/organization", self.member_token, self.org)
        self.assertEqual((status, answer.get("code")), (403, "FORBIDDEN"))


    def share_under_read_on_shop(self, app, connection_id):
        """The member shared under MongoDB's "read" on "shop", through the page's client as the dialog sends it."""
        page(app, "await t.mongoServiceClient.createTeamShares({connectionId: arguments[0], shares: [{userId: arguments[1],"
                  " roleType: 'mongodb', mongodbRole: 'read', mongodbDatabase: 'shop'}]}); return true;",
             connection_id, self.member_id)
        page(app, "await t.stores.useSharedConnectionStore.getState().fetchSharedConnectionsByConnection(arguments[0]);"
                  " return true;", connection_id)
        Ui(app).wait_text("mongoDBRBAC", timeout=60)

    def remove_the_share(self, app):
        ui = Ui(app)
        self.press(app, "//button[starts-with(@aria-label, 'Remove access for ')]")
        ui.wait_text("Remove Shared Access")
        self.press(app, "(//*[@role='dialog'])[last()]//button[normalize-space(.)='Remove Access']")

    def test_owner_shares_under_a_mongodb_role_and_the_member_is_held_to_it(self):
        app = self.open_window(OWNER)
        connection_id = self.owner_connection(app)
        self.open_shares_tab(app, connection_id)
        ui = Ui(app)
        ui.wait_text("This connection hasn't been shared with anyone yet.")
        before = len(self.backend_requests(app))
        self.press(app, "//button[normalize-space(.)='Share Connection']")
        ui.wait_text("Share Connection with Team Members")
        ui.press(ui.element(f"(//*[@role='dialog'])[last()]//button[contains(., {xpath_text(MEMBER)})]", timeout=60))
        self.choose(app, "Role Type", "mongodb")
        self.assertTrue(wait_until(lambda: app.execute(
            "return !!document.querySelector(`[role=dialog] option[value='shop']`);"), 60), "no database offered")
        self.choose(app, "Database", "shop")
        self.assertTrue(wait_until(lambda: app.execute(
            "return !!document.querySelector(`[role=dialog] option[value='read']`);"), 60), "no MongoDB role offered")
        self.choose(app, "MongoDB Role", "read")
        self.assertEqual(self.share_logins(), {})
        ui.click("Share Connection")
        self.assertTrue(wait_until(lambda: not app.find_all("//*[@role='dialog']"), 60))
        ui.wait_text(MEMBER)
        ui.wait_text("mongoDBRBAC")
        self.wait_activity(app, "Connection shared")
        sent = [entry["method"] for entry in self.backend_requests(app)[before:]
                if entry["url"].startswith("/api/v1/team-connections/share") and entry["method"] != "OPTIONS"]
        self.assertEqual(sent, ["POST"])
        # the share's own login, made by the local backend: MongoDB's "read" on "shop" and nothing more
        logins = self.share_logins()
        self.assertEqual(list(logins.values()), [[{"role": "read", "db": "shop"}]], logins)
        status, listed = cloud_api(self.cloud, "GET", f"/shared-connection/connection/{connection_id[len('cloud_'):]}",
                                   self.owner_token, self.org)
        self.assertEqual((status, [share["mongodb_username"] for share in listed["data"]]), (200, list(logins)))
        self.assertNotIn("password", json.dumps(listed).lower())
        self.close_window(app)

        app = self.open_window(MEMBER)
        self.work_in_owner_organisation(app)
        listed = page(app, "return await t.mongoServiceClient.getConnections();")
        shared_entry = [entry for entry in listed if entry.get("id") == connection_id]
        self.assertEqual(len(shared_entry), 1, listed)
        self.assertTrue(shared_entry[0].get("is_shared"), shared_entry)
        opened = page(app, "return await t.mongoServiceClient.initializeConnection(arguments[0]);", connection_id)
        self.assertTrue(opened.get("is_connected"), opened)
        databases = page(app, "return await t.mongoServiceClient.listDatabases(arguments[0]);", connection_id)
        self.assertIn("shop", json.dumps(databases))
        self.assertNotIn("events", json.dumps(databases))
        collections = page(app, "return await t.mongoServiceClient.listCollections(arguments[0], 'shop');", connection_id)
        self.assertIn("customers", json.dumps(collections))
        refused = page(app, "try { await t.mongoServiceClient.addDocument(arguments[0], 'shop', 'customers', {name: 'Eve'});"
                            " return 'added'; } catch (e) { return {status: e.status, code: e.code}; }", connection_id)
        self.assertEqual(refused, {"status": 403, "code": "FORBIDDEN"})
        self.assertEqual(self.mongo_admin("shop", {"count": "customers", "query": {"name": "Eve"}})["n"], 0)

    def test_owner_removes_mongodb_role_shares_and_hears_when_a_login_stays(self):
        app = self.open_window(OWNER)
        connection_id = self.owner_connection(app)
        self.open_shares_tab(app, connection_id)
        ui = Ui(app)
        self.share_under_read_on_shop(app, connection_id)
        self.assertEqual(len(self.share_logins()), 1)
        self.remove_the_share(app)
        ui.wait_text("This connection hasn't been shared with anyone yet.", timeout=60)
        self.wait_activity(app, "Access removed")
        self.assertEqual(self.share_logins(), {}, "the share's login outlived the share")

        # the owner may no longer manage the users of "shop": the login cannot be dropped
        self.share_under_read_on_shop(app, connection_id)
        (username,) = self.share_logins()
        self.mongo_admin("admin", {"revokeRolesFromUser": OWNER_LOGIN[0], "roles": [{"role": "userAdmin", "db": "shop"}]})
        self.remove_the_share(app)
        ui.wait_text("This connection hasn't been shared with anyone yet.", timeout=60)
        self.wait_activity(app, "Access removed, but the database user still exists")
        self.assertIn(f'Tarnwick could not drop the MongoDB user "{username}" in database "shop". Remove it manually'
                      " so the login can no longer be used.", ui.body_text())
        status, listed = cloud_api(self.cloud, "GET", f"/shared-connection/connection/{connection_id[len('cloud_'):]}",
                                   self.owner_token, self.org)
        self.assertEqual((status, listed["data"]), (200, []))
        self.assertEqual(list(self.share_logins()), [username])


if __name__ == "__main__":
    unittest.main()
