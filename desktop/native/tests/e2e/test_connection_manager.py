"""Connections in the real window: the Connection Manager (opened by the test
build's page hook until the workspace mounts it) and the connection dialog,
against the local backend stand-in that the supervisor starts and MongoDB
stand-ins started here: create, test, edit, connect, a SCRAM login whose
password ends up in the keyring only, TLS behind a CA picked in the native
file chooser, a refused port, and folders."""
import base64
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import wait_until  # noqa: E402
from harness import screenshot_on_failure  # noqa: E402
from connection_world import (  # noqa: E402
    PAGE_STORAGE, Certificates, MongoStandin, Ui, choose_file_in_native_dialog, files_containing, visible_windows)
from keyring_daemon import KeyringDaemon  # noqa: E402
from local_servers import refused_port  # noqa: E402
from plumbing_world import control, open_window, page  # noqa: E402
from webdriver import ELEMENT  # noqa: E402

USER = "e2e-connections"
PASSWORD = "Sc-ram pa:ss%w0rd"
SIGN_IN = f"localStorage.setItem('user', JSON.stringify({{id: '{USER}'}}));"

OPEN_MANAGER = SIGN_IN + "t.openConnectionManager(); return true;"


SAVED = "return await t.mongoServiceClient.getConnections();"

# Counts the connection-test replies whose body the page has read, in window.__testReplies.
COUNT_TEST_REPLIES = """
if (!window.__testRepliesCounted) {
  window.__testRepliesCounted = true;
  const original = window.fetch;
  window.fetch = async (...request) => {
    const response = await original(...request);
    if (String(request[0]?.url ?? request[0]).includes('/connections/test'))
      response.clone().text().then(() => { window.__testReplies += 1; });
    return response;
  };
}
window.__testReplies = 0;
return null;
"""


class ConnectionsInTheWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.keyring = KeyringDaemon()
        try:
            open_window(cls)
        except BaseException:
            cls.keyring.close()
            raise
        cls.ui = Ui(cls.app)
        wait_until(lambda: page(cls.app, "return t.mongoServiceClient.cachedPort() !== null || "
                                         "(await t.mongoServiceClient.getPort()) !== null;"), 60.0)

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.install.close()
        cls.keyring.close()

    def setUp(self):
        self.servers = []
        # toasts of an earlier flow would cover the dialog's buttons
        page(self.app, "t.dismissToasts(); return true;")

    def tearDown(self):
        screenshot_on_failure(self, self.app)
        page(self.app, "t.closeConnectionManager(); return true;")
        for server in self.servers:
            server.close()

    def backend_port(self):
        return page(self.app, "return await t.mongoServiceClient.getPort();")

    def open_manager(self):
        page(self.app, OPEN_MANAGER)
        self.ui.wait_text("Connection Manager")
        self.ui.wait_text("Uncategorized")

    def close_manager(self):
        self.ui.click("Close")
        wait_until(lambda: "Connection Manager" not in self.ui.body_text(), 60.0)

    def saved(self, name):
        return next((c for c in page(self.app, SIGN_IN + SAVED) if c["name"] == name), None)

    def expand_uncategorized(self):
        toggle = self.ui.element("//button[@aria-label='Toggle group Uncategorized']")
        if self.app.execute("return arguments[0].getAttribute('aria-expanded');",
                            {ELEMENT: toggle}) != "true":
            self.ui.press(toggle)

    def card(self, name):
        return self.ui.element(f"//*[@data-testid='connection-card'][.//*[normalize-space(.)='{name}']]")

    def test_1_add_test_connect_and_edit(self):
        mongo = MongoStandin()
        self.servers.append(mongo)
        self.open_manager()
        self.ui.click("Add Connection")
        self.ui.wait_text("New Connection")
        self.ui.type("Connection Name", "Plain stand-in")
        self.ui.type("Hostname", "127.0.0.1")
        self.ui.type("Port", str(mongo.port))
        self.ui.click("Test Connection")
        self.assertEqual(self.ui.wait_banner("Connection"), "Connection successful!")
        self.ui.click("Create Connection")
        self.ui.wait_text("New connection has been created successfully")
        saved = wait_until(lambda: self.saved("Plain stand-in"), 60.0)
        self.assertEqual(saved["uri"], f"mongodb://127.0.0.1:{mongo.port}/")

        self.expand_uncategorized()
        self.ui.watch()
        self.ui.double_click(self.card("Plain stand-in"))
        self.ui.wait_text("Database connection established")
        wait_until(lambda: "Connection Manager" not in self.ui.body_text(), 60.0)
        self.open_manager()
        self.expand_uncategorized()
        card_text = self.ui.read(self.card("Plain stand-in"))
        self.assertIn("Connected", card_text)

        menu = self.ui.element("//button[@aria-label='Connection menu Plain stand-in']")
        self.ui.press(menu)
        self.ui.press(self.ui.element("//*[@role='menuitem'][normalize-space(.)='Edit Connection']"))
        self.ui.wait_text("Edit Connection")
        name = wait_until(lambda: (v := self.app.execute("return arguments[0].value;", {
            ELEMENT: self.ui.field("Connection Name")})) and v, 60.0)
        self.assertEqual(name, "Plain stand-in")
        port = self.app.execute("return arguments[0].value;", {ELEMENT: self.ui.field("Port")})
        self.assertEqual(port, str(mongo.port))
        self.ui.click("Cancel")
        self.close_manager()

    def test_2_a_scram_password_lives_in_the_keyring_only(self):
        mongo = MongoStandin(users=[{"user": "ada", "pwd": PASSWORD, "db": "admin", "roles": ["root"]}])
        self.servers.append(mongo)
        self.open_manager()
        self.ui.click("Add Connection")
        self.ui.click("Import from URL")
        address = f"mongodb://ada@127.0.0.1:{mongo.port}/?authMechanism=SCRAM-SHA-256&serverSelectionTimeoutMS=3000"
        self.ui.fill(self.ui.element("//input[@placeholder='mongodb://localhost:27017 or mongodb+srv://...']"), address)
        self.ui.click("Import")
        wait_until(lambda: "Import Connection from URL" not in self.ui.body_text(), 60.0)
        self.ui.type("Connection Name", "Secured stand-in")
        self.ui.tab("Authentication")
        self.ui.type("Password", "not the password")
        self.ui.click("Test Connection")
        self.assertTrue(self.ui.wait_banner("Failed to connect:"))
        self.ui.type("Password", PASSWORD)
        self.ui.click("Test Connection")
        self.assertEqual(self.ui.wait_banner("Connection "), "Connection successful!")
        self.ui.click("Create Connection")
        self.ui.wait_text("New connection has been created successfully")
        saved = wait_until(lambda: self.saved("Secured stand-in"), 60.0)
        self.assertNotIn(PASSWORD, str(saved))

        self.expand_uncategorized()
        self.ui.watch()
        self.ui.double_click(self.card("Secured stand-in"))
        self.ui.wait_text("Database connection established")

        secret = subprocess.run(["secret-tool", "lookup", "application", "tarnwick-local-backend",
                                 "connection", saved["id"]], capture_output=True, text=True, timeout=10)
        self.assertIn(PASSWORD, secret.stdout)
        self.assertNotIn(PASSWORD, page(self.app, PAGE_STORAGE))
        world = os.environ["TARNWICK_E2E_WORLD"]
        leaked = [path for path in files_containing(world, PASSWORD) if "/keyrings/" not in path]
        self.assertEqual(leaked, [])
        self.assertEqual(files_containing(self.app.workdir, PASSWORD), [], "the window's logs hold the password")
        self.assertEqual(files_containing(self.install.root, PASSWORD), [])

    def test_3_tls_behind_a_ca_picked_in_the_native_dialog(self):
        certificates = Certificates()
        self.addCleanup(shutil.rmtree, certificates.dir, True)
        mongo = MongoStandin(tls=certificates)
        self.servers.append(mongo)
        self.open_manager()
        self.ui.click("Add Connection")
        self.ui.click("Import from URL")
        self.ui.fill(self.ui.element("//input[@placeholder='mongodb://localhost:27017 or mongodb+srv://...']"),
                     f"mongodb://127.0.0.1:{mongo.port}/?tls=true&serverSelectionTimeoutMS=2000")
        self.ui.click("Import")
        wait_until(lambda: "Import Connection from URL" not in self.ui.body_text(), 60.0)
        self.ui.type("Connection Name", "TLS stand-in")
        self.ui.click("Test Connection")
        self.assertTrue(self.ui.wait_banner("Failed to connect:"))

        self.ui.tab("SSL/TLS")
        self.ui.press(self.ui.element("//button[@role='switch'][@aria-label='Use custom certificates']"))
        before = visible_windows()
        self.ui.click("Select CA PEM")
        self.ui.watch()
        choose_file_in_native_dialog(before, certificates.ca)
        self.ui.wait_text("Selected: ca.pem")
        self.ui.click("Test Connection")
        self.assertEqual(self.ui.wait_banner("Connection "), "Connection successful!")
        self.ui.click("Create Connection")
        self.ui.wait_text("New connection has been created successfully")
        saved = wait_until(lambda: self.saved("TLS stand-in"), 60.0)
        self.expand_uncategorized()
        self.ui.watch()
        self.ui.double_click(self.card("TLS stand-in"))
        self.ui.wait_text("Database connection established")
        with open(certificates.ca, "rb") as ca:
            picked = base64.b64encode(ca.read()).decode()
        self.assertNotIn(picked[:60], page(self.app, PAGE_STORAGE))
        self.assertTrue(saved["id"].startswith("local_"))

    def test_4_a_refused_port_and_a_late_test_reply(self):
        self.open_manager()
        self.ui.click("Add Connection")
        self.ui.type("Connection Name", "Nobody home")
        self.ui.type("Hostname", "127.0.0.1")
        self.ui.type("Port", str(refused_port()))
        self.ui.tab("Advanced")
        self.ui.click("Timeouts")
        self.ui.type("Server Selection Timeout (ms)", "500")
        self.ui.click("Test Connection")
        self.assertTrue(self.ui.wait_banner("Failed to connect:"))
        # the dialog stays open: its title, as the wheel brings it back into sight
        self.ui.screen.seen('[role="dialog"] .tw-dialog__title', "New Connection")

        port = self.backend_port()
        control(port, "POST", "/__test/delays", {"method": "POST", "path": "/api/v1/connections/test", "held": True})
        self.app.execute(COUNT_TEST_REPLIES)
        self.ui.click("Test Connection")
        self.ui.wait_text("Testing...")
        self.assertTrue(wait_until(lambda: control(port, "GET", "/__test/delays/held")["held"] == 1, 60.0))
        self.ui.tab("General")
        self.ui.type("Connection Name", "Edited while testing")
        control(port, "POST", "/__test/delays/release")
        # the late reply has reached the page and a frame has been drawn after it
        self.assertTrue(wait_until(lambda: self.app.execute("return window.__testReplies;") == 1, 60.0))
        self.app.execute_async("const done = arguments[0]; setTimeout(() => "
                               "requestAnimationFrame(() => requestAnimationFrame(() => done(null))), 0);")
        self.assertIsNone(self.ui.banner())
        self.ui.click("Cancel")
        self.close_manager()

    def test_5_folders_and_dragging(self):
        created = page(self.app, SIGN_IN + """
            const reply = await t.mongoServiceClient.createConnection({name: "To be filed",
              server: {type: "standalone", host: "127.0.0.1", port: 1}});
            return reply.data.id;
        """)
        self.open_manager()
        self.ui.click("Add Folder")
        self.ui.type("Folder Name", "Work")
        self.ui.click("Create")
        self.ui.wait_text("Folder created successfully")
        self.ui.wait_text("Work (Empty)")
        self.expand_uncategorized()
        self.card("To be filed")
        moved = page(self.app, """
            const card = document.querySelector(`[data-connection-id="${arguments[0]}"]`);
            const group = document.querySelector('[role=group][aria-label="Work"]');
            const data = new DataTransfer();
            card.dispatchEvent(new DragEvent("dragstart", {bubbles: true, cancelable: true, dataTransfer: data}));
            group.dispatchEvent(new DragEvent("dragover", {bubbles: true, cancelable: true, dataTransfer: data}));
            group.dispatchEvent(new DragEvent("drop", {bubbles: true, cancelable: true, dataTransfer: data}));
            card.dispatchEvent(new DragEvent("dragend", {bubbles: true, dataTransfer: data}));
            return true;
        """, created)
        self.assertIs(moved, True, moved)
        self.ui.wait_text("Connection moved successfully")
        self.close_manager()

        self.open_manager()
        self.ui.wait_text("Work")
        self.ui.press(self.ui.element("//button[@aria-label='Toggle group Work']"))
        in_work = self.ui.element("//*[@role='group'][@aria-label='Work']//*[@data-testid='connection-card']")
        self.assertIn("To be filed", self.ui.read(in_work))

        self.ui.press(self.ui.element("//button[@aria-label='Folder menu Work']"))
        self.ui.press(self.ui.element("//*[@role='menuitem'][normalize-space(.)='Delete']"))
        self.ui.wait_text("Folder deleted successfully")
        self.expand_uncategorized()
        in_uncategorized = self.ui.element(
            f"//*[@role='group'][@aria-label='Uncategorized']//*[@data-connection-id='{created}']")
        self.assertIn("To be filed", self.ui.read(in_uncategorized))
        saved = self.saved("To be filed")
        self.assertNotIn("folder_id", saved)
        self.close_manager()


if __name__ == "__main__":
    unittest.main(verbosity=2)
