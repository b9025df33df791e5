"""A real Secret Service (gnome-keyring) on the test's private session bus,
with a login keyring unlocked by a throw-away password."""
import subprocess
import time


def _has_owner():
    probe = subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
         "--method", "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.secrets"],
        capture_output=True, text=True)
    return "true" in probe.stdout


class KeyringDaemon:
    def __init__(self, timeout=60.0):
        self.proc = subprocess.Popen(
            ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.proc.stdin.write(b"throw-away keyring password")
        self.proc.stdin.close()
        deadline = time.monotonic() + timeout
        while not _has_owner():
            if time.monotonic() > deadline:
                self.close()
                raise RuntimeError("gnome-keyring did not come up")
            time.sleep(0.1)

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)
