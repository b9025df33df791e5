"""Pieces the deep-link end-to-end tests share: link fingerprints (test builds
print links only as these, never with their codes) and the X input focus."""
import hashlib
import subprocess

EVENT = "[TEST] deep-link event: "
RAISED = "[TEST] main window shown and focused"
CURRENT = "[TEST] get_current: "


def fingerprint(url):
    """What a test build prints for a link: no query or fragment, and a digest of the whole text."""
    cut = min([i for i in (url.find("?"), url.find("#")) if i >= 0], default=len(url))
    return f"{url[:cut]} sha256={hashlib.sha256(url.encode()).hexdigest()}"


def focused_window_name():
    result = subprocess.run(["xdotool", "getwindowfocus", "getwindowname"], capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else None


def focus_root_window():
    """Moves the input focus away from every application window."""
    info = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True, check=True).stdout
    root = next(line.split()[3] for line in info.splitlines() if "Window id:" in line)
    subprocess.run(["xdotool", "windowfocus", root], check=True)
