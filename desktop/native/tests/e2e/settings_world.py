"""Settings in the real window: a signed-in window on the cloud stand-in, what the Settings view's
flows find there (its sections, read and clicked through screen.Screen as a user does), and
direct calls to the stand-in as another device makes them."""
import os

import keyboard
from cloud_world import CloudWorldCase
from harness import wait_until
from screen import ON_SCREEN, Screen

EMAIL = "ada@example.com"
PASSWORD = "correct horse battery"

# A section's button in the Settings navigation (Screen.click(SECTION, name)).
SECTION = 'nav[aria-label="Settings"] button[data-section]'
# The sections a user sees listed in the Settings navigation.
NAV_SECTIONS = ON_SCREEN + """
return [...document.querySelectorAll('nav[aria-label=Settings] button[data-section]')].map((b) => seenText(b).trim()).filter(Boolean);
"""
ROOT_CLASSES = "return [...document.documentElement.classList];"
# What a screen reader announces: the polite live region's text (drawn for no one's eyes).
POLITE = "const r = document.querySelector('[role=status][aria-live=polite]'); return r ? r.textContent : null;"
NAME = '[data-testid="profile-name-input"]'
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
        """Ctrl+, as a user presses it, until they see Profile's name field."""
        self.press("ctrl+comma")
        Screen(app).seen(NAME, timeout=60)

    def http(self, method, path, body=None, token=None):
        return self.cloud.api(method, path, body, token)
