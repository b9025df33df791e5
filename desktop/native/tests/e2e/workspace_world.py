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
from webdriver import Session

# Update checks go to a closed port on this machine and fail there.
NO_NETWORK = {"https_proxy": "http://127.0.0.1:9"}


def signed_in_window(cloud, install, email, password):
    """A window of the install signed in to the cloud stand-in through the real form; the caller closes it."""
    cloud.seed_user(email, password)
    app = Session(exe=install.exe, env=dict(NO_NETWORK, **install.env, **cloud_env(cloud)), start_timeout=90.0)
    try:
        app.wait_for_bridge(timeout=60)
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


# Helpers a page script starts with (the workspace suites prepend them): find by test id, by text, fire what a
# user's hand fires.
PAGE_HELPERS = """
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
const within = (root, selector, text) => [...(root || document).querySelectorAll(selector)]
  .find((e) => e.textContent.trim() === text);
const fire = (el, type, init = {}) => el.dispatchEvent(new MouseEvent(type, {bubbles: true, cancelable: true,
  view: window, button: type === 'contextmenu' ? 2 : 0, clientX: 40, clientY: 40, ...init}));
const type = (input, value) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
  input.dispatchEvent(new Event('input', {bubbles: true}));
};
const labelled = (label) => document.querySelector(`input[aria-label="${label}"]`);
const setValue = (field, value) => {
  if (field.tagName !== 'SELECT') return type(field, value);
  Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(field, value);
  field.dispatchEvent(new Event('change', {bubbles: true}));
};
"""

# arguments[0]: test id; arguments[1]: "click" | "dblclick" | "contextmenu" | "hover"
ACT_ON = PAGE_HELPERS + """
const el = byId(arguments[0]);
if (!el) return false;
const what = arguments[1];
if (what === 'hover') { fire(el.querySelector('.tw-stats-anchor') || el, 'mouseover'); return true; }
if (what === 'dblclick') { fire(el, 'click'); fire(el, 'dblclick', {detail: 2}); return true; }
fire(el, what);
return true;
"""

# arguments[0]: test id of a row; clicks its chevron.
EXPAND = PAGE_HELPERS + """
const el = byId(arguments[0]);
const chevron = el && el.querySelector('button[aria-label="Expand"]');
if (!chevron) return false;
chevron.click();
return true;
"""

# arguments[0]: menu entry text
MENU_ENTRY = PAGE_HELPERS + """
const item = within(document, '[role="menuitem"]', arguments[0]);
if (!item || item.disabled) return false;
item.click();
return true;
"""

# arguments[0]: [[field label, value], ...]; arguments[1]: button text (in the open dialog)
FILL_DIALOG = PAGE_HELPERS + """
const dialog = [...document.querySelectorAll('[role="dialog"]')].pop();
if (!dialog) return 'no dialog';
for (const [label, value] of arguments[0]) {
  const input = dialog.querySelector(`input[aria-label="${label}"]`);
  if (!input) return 'no field ' + label;
  type(input, value);
}
return true;
"""

PRESS_DIALOG_BUTTON = PAGE_HELPERS + """
const dialog = [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')].pop();
const button = dialog && within(dialog, 'button', arguments[0]);
if (!button || button.disabled) return false;
button.click();
return true;
"""

# What the tree shows: connection status dots, database rows, collection rows, tabs and dialog texts.
TREE = """
const ids = (prefix) => [...document.querySelectorAll(`[data-testid^="${prefix}"]`)]
  .map((e) => e.getAttribute('data-testid').slice(prefix.length));
return {
  statuses: [...document.querySelectorAll('[data-testid^="connection-"] [data-status]')].map((e) => e.getAttribute('data-status')),
  databases: ids('database-'),
  collections: ids('collection-').filter((name) => name !== 'list'),
  tabs: [...document.querySelectorAll('[role="tab"]')].map((e) => e.textContent),
  dialog: ([...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')].pop() || {}).textContent || '',
  home: !!document.querySelector('[data-testid="workspace-home"]'),
  text: document.body.innerText,
};
"""
