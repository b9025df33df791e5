"""The MongoDB stand-in with its sample data, and scripts that act on the
workspace page as a user would (clicks, double-clicks, context menus, hovering,
typing), for the workspace suites."""
import json
import os
import re
import subprocess
import tempfile

from cloud_world import REPO, build_standin, cloud_env, sign_in
from harness import Lines, stop_process
from screen import ON_SCREEN
from webdriver import Session

# Update checks go to a closed port on this machine and fail there.
NO_NETWORK = {"https_proxy": "http://127.0.0.1:9"}


def signed_in_window(cloud, install, email, password):
    """A window of the install signed in to the cloud stand-in through the real form; the caller closes it."""
    cloud.seed_user(email, password)
    app = Session(exe=install.exe, env=dict(NO_NETWORK, **install.env, **cloud_env(cloud)))
    try:
        app.wait_for_bridge()
        sign_in(app, email, password)
    except BaseException:
        app.close()
        raise
    return app

MONGO_DIR = os.path.join(REPO, "standins", "mongo-server")
MONGO_CLI = os.path.join(MONGO_DIR, "dist", "cli.js")
MONGO_READY = re.compile(r"MongoDB stand-in ready on port (\d+)")


class MongoStandin:
    """The MongoDB stand-in on a free port of 127.0.0.1, with the sample data set; `users`
    (given on standard input, never in arguments) turn authentication on."""

    def __init__(self, timeout=60.0, users=None):
        build_standin(MONGO_DIR, MONGO_CLI)
        self.data_dir = tempfile.mkdtemp(prefix="tarnwick-mongo-e2e.", dir=os.environ.get("TARNWICK_E2E_WORLD"))
        args = ["node", MONGO_CLI, "--port", "0", "--sample", "--data-dir", self.data_dir]
        self.proc = subprocess.Popen(args + (["--users-stdin"] if users else []),
                                     stdin=subprocess.PIPE if users else subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if users:
            self.proc.stdin.write(json.dumps(users).encode())
            self.proc.stdin.close()
        self.out = Lines(self.proc.stdout)
        line = self.out.wait_for(MONGO_READY.search, timeout)
        if not line:
            self.close()
            raise RuntimeError("the MongoDB stand-in did not start")
        self.port = int(MONGO_READY.search(line).group(1))

    def close(self):
        stop_process(self.proc)


def connection_config(port, name="Sample", login=None):
    """login: (user, password) of an admin database user, signed in with SCRAM-SHA-256."""
    auth = {"mechanism": "none", "auth_source": "admin"}
    if login:
        auth = {"mechanism": "SCRAM-SHA-256", "username": login[0], "password": login[1], "auth_source": "admin"}
    return {
        "name": name,
        "folder_id": "",
        "read_only": False,
        "server": {"type": "standalone", "host": "127.0.0.1", "port": port},
        "auth": auth,
        "ssl": {"enabled": False, "allow_invalid_certificates": False, "allow_invalid_hostnames": False,
                "tls_protocol": "TLS"},
        # The driver's own defaults are 30 s. Three seconds was too short on a loaded machine: a
        # server check that waited that long for a starved stand-in marked the server lost, and the
        # next query failed its server selection.
        "options": {"serverSelectionTimeoutMS": 20000, "connectTimeoutMS": 20000},
    }


DIALOGS = '[role="dialog"], [role="alertdialog"]'


class ExplorerSteps:
    """What a user does in the workspace's explorer, its menus and dialogs, through screen.Screen
    (what is seen, real clicks and keys): a TestCase with self.screen mixes it in."""

    def act(self, test_id, what="click"):
        """A real click, double click, context click or rest of the pointer ("hover": on a
        collection's name, where its statistics card opens) on the row with the test id."""
        target = f'[data-testid="{test_id}"]'
        if what == "hover":
            anchor = f"{target} .tw-stats-anchor"
            self.screen.hover(anchor if self.screen.app.execute("return !!document.querySelector(arguments[0]);", anchor) else target,
                              timeout=60)
        elif what == "dblclick":
            self.screen.double_click(target, timeout=60)
        elif what == "contextmenu":
            self.screen.context_click(target, timeout=60)
        else:
            self.screen.click(target, timeout=60)

    def menu(self, test_id, entry):
        """The row's context menu, and a real click on its enabled entry."""
        self.act(test_id, "contextmenu")
        self.screen.click('[role="menuitem"]', entry, timeout=60, enabled=True)

    def expand(self, test_id):
        """A real click on the row's chevron."""
        self.screen.click(f'[data-testid="{test_id}"] button[aria-label="Expand"]', timeout=60)

    def dialog(self, fields, button):
        """Types each [label, value] into the open dialog's fields with real keys and presses its button."""
        self.screen.fill_form(fields, '[role="dialog"]', submit=False)
        self.screen.press(button, DIALOGS)


# What a user sees of the workspace: connection status dots, database rows, collection rows, tabs, the
# last dialog's text, the home and the page's text (ON_SCREEN: only what is drawn where a user sees it).
TREE = ON_SCREEN + """
const seen = (e) => !__seen(e).problem;
const ids = (prefix) => [...document.querySelectorAll(`[data-testid^="${prefix}"]`)].filter(seen)
  .map((e) => e.getAttribute('data-testid').slice(prefix.length));
const home = document.querySelector('[data-testid="workspace-home"]');
return {
  statuses: [...document.querySelectorAll('[data-testid^="connection-"] [data-status]')].filter(seen).map((e) => e.getAttribute('data-status')),
  databases: ids('database-'),
  collections: ids('collection-').filter((name) => name !== 'list'),
  tabs: [...document.querySelectorAll('[role="tab"]')].filter(seen).map((e) => e.textContent),
  dialog: screenText([...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')].pop() || null),
  home: !!home && seen(home),
  text: screenText(document.body),
};
"""
