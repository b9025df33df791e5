"""An owner and a member of one organisation of the cloud stand-in, each signed in to a window of
their own in turn, with the local backend stand-in started by the supervisor and pointed at that
cloud. A TestCase mixes TeamWindows in and calls start_team from its setUp."""
from cloud_world import CloudStandin
from harness import screenshot_on_failure
from keyring_daemon import KeyringDaemon
from plumbing_world import StandinInstall, page
from workspace_world import signed_in_window


class TeamWindows:
    def start_team(self, owner, member, password, names=None):
        """Seeds both accounts (with the full names given by e-mail) and makes the member join the
        owner's organisation."""
        self.team_password = password
        self.keyring = KeyringDaemon()
        self.addCleanup(self.keyring.close)
        self.cloud = CloudStandin()
        self.addCleanup(self.cloud.close)
        self.install = StandinInstall()
        self.addCleanup(self.install.close)
        self.install.env["LOCAL_BACKEND_CLOUD_ORIGIN"] = self.cloud.url
        for email in (owner, member):
            name = (names or {}).get(email)
            self.cloud.seed_user(email, password, **({"fullName": name} if name else {}))
        self.cloud.join_organization(member, owner)

    def open_window(self, email):
        # signed_in_window seeds the account; here it exists already, which the stand-in refuses
        self.cloud.seed_user = lambda *args, **kwargs: None
        app = signed_in_window(self.cloud, self.install, email, self.team_password)
        self.addCleanup(app.close)
        self.addCleanup(screenshot_on_failure, self, app)
        return app

    def close_window(self, app):
        """Signs out (the keyring would bring the session back in the next window) and closes the window."""
        app.switch_to_parent()
        page(app, "await t.stores.useAuthStore.getState().logout(); return true;")
        app.close()
