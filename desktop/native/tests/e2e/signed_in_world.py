"""One signed-in window with a connection to a MongoDB stand-in, as the workspace,
query and result suites and their benchmarks set it up: a private keyring, the MongoDB
and cloud stand-ins, the installed test build signed in through the real form, and one
saved connection. close() ends everything it started, newest first."""
from cloud_world import CloudStandin
from keyring_daemon import KeyringDaemon
from plumbing_world import StandinInstall, page
from workspace_world import MongoStandin, connection_config, signed_in_window


class SignedInWorld:
    def __init__(self, email, password, seed=None, env=None):
        """seed(mongo), when given, fills the MongoDB stand-in before the window opens; env is added
        to the window's environment (and so the backend's)."""
        self.cleanups = []
        try:
            self.keyring = self._keep(KeyringDaemon())
            self.mongo = self._keep(MongoStandin())
            if seed:
                seed(self.mongo)
            self.cloud = self._keep(CloudStandin())
            self.install = self._keep(StandinInstall())
            self.install.env.update(env or {})
            self.app = self._keep(signed_in_window(self.cloud, self.install, email, password))
            created = page(self.app, "return await t.mongoServiceClient.createConnection(arguments[0]);",
                           connection_config(self.mongo.port))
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


def open_shared_world(email, password, seed=None, opening="connectToDatabase", env=None):
    """A SignedInWorld for a whole suite, its connection opened in the page by the connection
    store's `opening` action; the world is closed again when that fails."""
    world = SignedInWorld(email, password, seed=seed, env=env)
    try:
        page(world.app, f"await t.stores.useConnectionStore.getState().{opening}(arguments[0]);", world.connection_id)
    except BaseException:
        world.close()
        raise
    return world
