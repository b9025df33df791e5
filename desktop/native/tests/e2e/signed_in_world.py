"""One signed-in window with a connection to a MongoDB stand-in, as the workspace,
query and result suites and their benchmarks set it up: a private keyring, the MongoDB
and cloud stand-ins, the installed test build signed in through the real form, and one
saved connection. close() ends everything it started, newest first."""

from harness import wait_for_view
from cloud_world import CloudStandin
from keyring_daemon import KeyringDaemon
from plumbing_world import StandinInstall, page
from workspace_world import MongoStandin, connection_config, signed_in_window


class SignedInWorld:
    def __init__(self, email, password, seed=None, mongo_users=None, env=None):
        """seed(mongo), when given, fills the MongoDB stand-in before the window opens; with
        mongo_users the server asks for a login, and the connection signs in as the first;
        env is added to the window's environment (and so the backend's); a callable env is
        given the world once its stand-ins run."""
        self.cleanups = []
        try:
            self.keyring = self._keep(KeyringDaemon())
            self.mongo = self._keep(MongoStandin(users=mongo_users))
            if seed:
                seed(self.mongo)
            self.cloud = self._keep(CloudStandin())
            self.install = self._keep(StandinInstall())
            self.install.env.update((env(self) if callable(env) else env) or {})
            self.app = self._keep(signed_in_window(self.cloud, self.install, email, password))
            login = (mongo_users[0]["user"], mongo_users[0]["pwd"]) if mongo_users else None
            created = page(self.app, "return await t.mongoServiceClient.createConnection(arguments[0]);",
                           connection_config(self.mongo.port, login=login))
            self.connection_id = (created.get("data") or created)["id"]
        except BaseException:
            self.close()
            raise

    def _keep(self, started):
        self.cleanups.append(started.close)
        return started

    def close(self):
        for cleanup in reversed(self.cleanups):
            try:
                cleanup()
            except Exception:  # noqa: BLE001 (the rest must still be cleaned up)
                pass
        self.cleanups = []


def open_shared_world(email, password, seed=None, opening="connectToDatabase", mongo_users=None, env=None):
    """A SignedInWorld for a whole suite, its connection opened in the page by the connection
    store's `opening` action; the world is closed again when that fails."""
    world = SignedInWorld(email, password, seed=seed, mongo_users=mongo_users, env=env)
    try:
        page(world.app, f"await t.stores.useConnectionStore.getState().{opening}(arguments[0]);", world.connection_id)
    except BaseException:
        world.close()
        raise
    return world


def open_collection_tab(app, connection_id, database, collection):
    """Opens the connection in the page and a collection tab of `collection`; returns the tab's id."""
    page(app, "await t.stores.useConnectionStore.getState().connectToDatabase(arguments[0]);", connection_id)
    return page(app, """t.stores.useTabsStore.getState().addTab({type: 'collection', title: arguments[2],
        connectionId: arguments[0], database: arguments[1], collection: arguments[2]});
        return t.stores.useTabsStore.getState().activeTabId;""", connection_id, database, collection)


class TabViewSteps:
    """Steps on a tab's view for a suite's TestCase with self.screen (screen.Screen): VIEW (the
    suite's script) reads what the window shows; press is a real click on an enabled button (or
    tab) by its text or label, fill types into labelled fields with real keys or picks in a
    labelled select, each in the last dialog or in the shown tab."""
    VIEW = None
    SHOWN_TAB = '[data-testid^="tab-view-"]'  # a hidden tab's view is not laid out
    DIALOG = '[role="dialog"], [role="alertdialog"]'

    def view(self, predicate, what, timeout=60.0):
        return wait_for_view(self, self.app, self.VIEW, predicate, what, timeout)

    def press(self, name, in_dialog=False):
        self.screen.click('button, [role="tab"]', name, self.DIALOG if in_dialog else self.SHOWN_TAB, 60.0, enabled=True)

    def fill(self, fields, in_dialog=True):
        self.screen.fill_form(fields, self.DIALOG if in_dialog else self.SHOWN_TAB, submit=False)
