"""Settings in the real window: a signed-in window on the cloud stand-in, the
scripts that act on the Settings view as a user would, and direct calls to the
stand-in as another device makes them."""
import os

import keyboard
from cloud_world import CLICK_BUTTON, FILL_AND_SUBMIT, CloudWorldCase  # noqa: F401 (the suites import them from here)
from harness import wait_until

EMAIL = "ada@example.com"
PASSWORD = "correct horse battery"

SET_FIELD = """
const [selector, value] = arguments;
const input = document.querySelector(selector);
if (!input) return false;
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
input.dispatchEvent(new Event('input', {bubbles: true}));
input.focus();
return true;
"""
FIELD_VALUE = "const i = document.querySelector(arguments[0]); return i ? i.value : null;"
NAV_SECTIONS = "return [...document.querySelectorAll('nav[aria-label=Settings] button[data-section]')].map((b) => b.textContent.trim());"
CLICK_SECTION = """
const b = [...document.querySelectorAll('nav[aria-label=Settings] button[data-section]')].find((x) => x.textContent.trim() === arguments[0]);
if (!b) return false; b.click(); return true;
"""
CLICK_CHOICE = """
const r = [...document.querySelectorAll('[role=radio]')].find((x) => x.querySelector('span') && x.querySelector('span').textContent === arguments[0]);
if (!r) return false; r.click(); return true;
"""
ROOT_CLASSES = "return [...document.documentElement.classList];"
BODY_TEXT = "return document.body.innerText;"
POLITE = "const r = document.querySelector('[role=status][aria-live=polite]'); return r ? r.textContent : null;"
NAME = '[data-testid="profile-name-input"]'
CLICK_IN_DIALOG = """
const dialogs = [...document.querySelectorAll('[role=dialog],[role=alertdialog]')];
const b = dialogs.flatMap((d) => [...d.querySelectorAll('button')]).find((x) => x.textContent.trim() === arguments[0]);
if (!b || b.disabled) return false; b.click(); return true;
"""
CLICK_ROW_BUTTON = """
const b = [...document.querySelectorAll('.tw-session-row button')].find((x) => x.textContent.trim() === arguments[0]);
if (!b) return false; b.click(); return true;
"""
SET_LABELLED = """
const [label, value] = arguments;
const input = [...document.querySelectorAll('input')].find((i) => i.labels && [...i.labels].some((l) => l.textContent === label));
if (!input) return false;
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
input.dispatchEvent(new Event('input', {bubbles: true}));
return true;
"""
BUTTON_DISABLED = """
const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === arguments[0]);
return b ? b.disabled : null;
"""
ROW_BUTTONS = "return document.querySelectorAll('.tw-session-row button').length;"
DIALOG_OPEN = "return !!document.querySelector(arguments[0]);"
HEADING = "const h = document.querySelector('h1'); return h ? h.textContent : null;"
DASHBOARD = "return !!document.querySelector('[data-testid=dashboard-page]');"
MASTER_PASSWORD = "quiet lantern 42"
# Records the keys the page takes (window.__keysSeen) and whether the document began to unload.
WATCH_PAGE = """
window.__keysSeen = [];
window.__leaving = false;
if (!window.__watchingPage) {
  window.__watchingPage = true;
  document.addEventListener('keyup', (e) => window.__keysSeen.push(e.key), true);
  addEventListener('beforeunload', () => { window.__leaving = true; });
}
return null;
"""
# Answers after two drawn frames and a round trip through the native bridge, which comes after
# every command, navigation and bridge call the page sent before.
SETTLED = """
const done = arguments[0];
requestAnimationFrame(() => requestAnimationFrame(() =>
  __TARNWICK__.invoke('get_app_version').then(() => done(true), () => done(true))));
"""


def remove_master_password():
    path = os.path.join(os.environ["XDG_DATA_HOME"], "com.tarnwick.app", "master_password.hash")
    if os.path.exists(path):
        os.remove(path)



class SettingsCase(CloudWorldCase):
    def press(self, *keys):
        ids = keyboard.window_ids("Tarnwick")
        self.assertTrue(ids, "no Tarnwick window to type into")
        keyboard.focus(ids[0])
        keyboard.press(*keys)

    def wait_script(self, app, script, predicate, *args, timeout=60.0):
        seen = []

        def check():
            seen[:] = [app.execute(script, *args)]
            return predicate(seen[0])

        if not wait_until(check, timeout=timeout, interval=0.2):
            raise AssertionError(f"never got there; last: {seen}")
        return seen[0]

    def open_profile(self, app):
        self.press("ctrl+comma")
        self.wait_script(app, FIELD_VALUE, lambda v: v is not None, NAME)

    def http(self, method, path, body=None, token=None):
        return self.cloud.api(method, path, body, token)
