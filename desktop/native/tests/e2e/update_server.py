"""A local update server for end-to-end tests: a throw-away certificate
authority, the fixtures' HTTPS file server on 127.0.0.1, and an update manifest
with an application image beside it. The window trusts the authority through
SSL_CERT_FILE and asks the server through TARNWICK_TEST_UPDATE_ENDPOINT."""
import json
import os
import subprocess
import sys
import tempfile

from harness import Lines, stop_process

FIXTURES = os.path.join(os.path.dirname(__file__), "..", "fixtures", "https")
OFFERED_VERSION = "99.0.0"


class UpdateServer:
    def __init__(self, mandatory=False, timeout=20.0):
        self.dir = tempfile.mkdtemp(prefix="tarnwick-updates-e2e.", dir=os.environ.get("TARNWICK_E2E_WORLD"))
        certs = os.path.join(self.dir, "certs")
        root = os.path.join(self.dir, "root")
        os.makedirs(certs)
        os.makedirs(root)
        subprocess.run(["sh", os.path.join(FIXTURES, "make_test_ca.sh"), certs], check=True, capture_output=True,
                       timeout=60)
        self.ca_file = os.path.join(certs, "ca.pem")
        self.log = os.path.join(self.dir, "requests.log")
        with open(os.path.join(root, "new.AppImage"), "wb") as image:
            image.write(b"new image " * 1000)
        self.proc = subprocess.Popen([sys.executable, os.path.join(FIXTURES, "https_server.py"), "--root", root,
                                      "--cert", os.path.join(certs, "server.pem"),
                                      "--key", os.path.join(certs, "server.key"), "--log", self.log],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = Lines(self.proc.stdout).wait_for(lambda text: text.startswith("PORT "), timeout)
        if not line:
            self.close()
            raise RuntimeError("the update server did not start")
        self.origin = f"https://127.0.0.1:{line.split()[1]}"
        manifest = {
            "version": OFFERED_VERSION,
            "notes": "Faster queries",
            "pub_date": "2026-12-01T10:00:00Z",
            # The test build has no updater key, so no signature can pass; any well-formed one will do.
            "platforms": {"linux-x86_64": {"url": f"{self.origin}/files/new.AppImage", "signature": "untrusted"}},
        }
        if mandatory:
            manifest["tarnwick"] = {"mandatory": True}
        with open(os.path.join(root, "manifest.json"), "w") as out:
            json.dump(manifest, out)

    def env(self):
        """What the window needs to ask this server first, a second after it starts."""
        return {"TARNWICK_TEST_UPDATE_ENDPOINT": f"{self.origin}/files/manifest.json", "SSL_CERT_FILE": self.ca_file,
                "no_proxy": "127.0.0.1", "TARNWICK_TEST_TIMINGS": "updates.first_check_delay=1s"}

    def requests(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as log:
            return log.read().splitlines()

    def close(self):
        stop_process(self.proc)
