"""Keys sent to the real window from outside (xdotool over XTEST)."""
import subprocess


def window_ids(title):
    """Ids of the visible windows named title exactly (every visible window when None)."""
    return _search("" if title is None else f"^{title}$")


def _search(pattern):
    # A search ends whole on Xlib's "X Error ... BadWindow" when a window it is reading goes
    # meanwhile (a tooltip, a menu, a dialog closing), and then names nothing: it is asked again.
    for _ in range(20):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                               capture_output=True, text=True, timeout=10)
        if "X Error" not in found.stderr:
            break
    return found.stdout.split()


def focus(window_id):
    subprocess.run(["xdotool", "windowfocus", "--sync", window_id], check=True, timeout=10)


def press(*keys, delay_ms=80):
    """Presses each key combination in turn ("ctrl+comma", "F10", "Down", "Return")."""
    subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", str(delay_ms), *keys], check=True, timeout=10)
