"""Settings figures in the real window (not a test; run it in a session world,
run_in_session.sh, against a test build): the time from the open request to
Profile shown, the first time (the Settings chunk loads) and again."""
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(__file__))
from cloud_world import CloudStandin  # noqa: E402
from keyring_daemon import KeyringDaemon  # noqa: E402
from plumbing_world import StandinInstall, page  # noqa: E402
from workspace_world import signed_in_window  # noqa: E402

# Opens Settings and resolves with the ms until the Profile field is painted; closes it again.
OPEN_TIMED = """
const ui = t.stores.useUIStore;
const start = performance.now();
ui.getState().openSettings("account.profile");
await new Promise((resolve) => {
  const look = () => (document.querySelector('[data-testid="profile-name-input"]') ? requestAnimationFrame(resolve) : requestAnimationFrame(look));
  look();
});
const elapsed = performance.now() - start;
ui.getState().closeSettings();
await new Promise((resolve) => setTimeout(resolve, 200));
return elapsed;
"""


def main():
    keyring = KeyringDaemon()
    cloud = CloudStandin()
    install = StandinInstall()
    app = signed_in_window(cloud, install, "bench@example.com", "bench settings pass")
    try:
        first = page(app, OPEN_TIMED)
        again = [page(app, OPEN_TIMED) for _ in range(10)]
        print(f"open request to Profile shown, first time (Settings chunk loads): {first:.1f} ms")
        print(f"open request to Profile shown, again (median of 10): {statistics.median(again):.1f} ms, max {max(again):.1f} ms")
    finally:
        app.close()
        install.close()
        cloud.close()
        keyring.close()


if __name__ == "__main__":
    main()
