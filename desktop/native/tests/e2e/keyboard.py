"""Keys sent to the real window from outside (xdotool over XTEST)."""
import subprocess


def window_ids(title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           capture_output=True, text=True).stdout.split()
    return found


def focus(window_id):
    subprocess.run(["xdotool", "windowfocus", "--sync", window_id], check=True, timeout=10)


def press(*keys, delay_ms=80):
    """Presses each key combination in turn ("ctrl+comma", "F10", "Down", "Return")."""
    subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", str(delay_ms), *keys], check=True, timeout=10)
