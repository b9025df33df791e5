"""Pieces the deep-link end-to-end tests share: link fingerprints (test builds
print links only as these, never with their codes) and the X input focus."""
import hashlib
import os
import subprocess

from webdriver import START_LIMIT

# Sanitizer builds on a busy machine take long to start; waits end as soon as they can.
START = START_LIMIT

EVENT = "[TEST] deep-link event: "
RAISED = "[TEST] main window shown and focused"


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


RECORDING_BROWSER = """[Desktop Entry]
Type=Application
Name=Recording Browser
Exec={script} %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
NoDisplay=true
"""


class RecordingBrowser:
    """The desktop's default browser for http and https: it writes down every URL it is asked to open."""

    def __init__(self):
        world = os.environ.get("TARNWICK_E2E_WORLD", "/tmp")
        self.record = os.path.join(world, "opened-urls.txt")
        script = os.path.join(world, "recording-browser.sh")
        with open(script, "w") as out:
            out.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.record}"\n')
        os.chmod(script, 0o755)
        applications = os.path.join(os.environ["XDG_DATA_HOME"], "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, "recording-browser.desktop"), "w") as out:
            out.write(RECORDING_BROWSER.format(script=script))
        os.makedirs(os.environ["XDG_CONFIG_HOME"], exist_ok=True)
        with open(os.path.join(os.environ["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as out:
            out.write("[Default Applications]\nx-scheme-handler/http=recording-browser.desktop\n"
                      "x-scheme-handler/https=recording-browser.desktop\n")

    def urls(self):
        try:
            with open(self.record) as urls:
                return urls.read().splitlines()
        except FileNotFoundError:
            return []


FAILING_BROWSER = """[Desktop Entry]
Type=Application
Name=Missing Browser
Exec={program} %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
NoDisplay=true
"""


class FailingBrowser:
    """The desktop's default browser for http and https is a program that is not there, and no other
    entry handles them: asking to open a URL fails, as on a desktop whose browser was removed. (GIO
    passes over an entry whose program is missing and takes any other one for the scheme, so the
    recording browser's entry goes.)"""

    def __init__(self):
        applications = os.path.join(os.environ["XDG_DATA_HOME"], "applications")
        os.makedirs(applications, exist_ok=True)
        for name in os.listdir(applications):
            if name.endswith(".desktop"):
                os.remove(os.path.join(applications, name))
        missing = os.path.join(os.environ.get("TARNWICK_E2E_WORLD", "/tmp"), "no-such-browser")
        with open(os.path.join(applications, "missing-browser.desktop"), "w") as out:
            out.write(FAILING_BROWSER.format(program=missing))
        os.makedirs(os.environ["XDG_CONFIG_HOME"], exist_ok=True)
        with open(os.path.join(os.environ["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as out:
            out.write("[Default Applications]\nx-scheme-handler/http=missing-browser.desktop\n"
                      "x-scheme-handler/https=missing-browser.desktop\n")
