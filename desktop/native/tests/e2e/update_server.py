"""A local update server for end-to-end tests: a throw-away certificate
authority, the fixtures' HTTPS file server on 127.0.0.1, and an update manifest
with an application image beside it. The window trusts the authority through
SSL_CERT_FILE and asks the server through TARNWICK_TEST_UPDATE_ENDPOINT."""
import json
import os

from https_world import LocalHttpsServer

OFFERED_VERSION = "99.0.0"


class UpdateServer(LocalHttpsServer):
    def __init__(self, mandatory=False, timeout=60.0):
        super().__init__("tarnwick-updates-e2e.", timeout)
        with open(os.path.join(self.root, "new.AppImage"), "wb") as image:
            image.write(b"new image " * 1000)
        manifest = {
            "version": OFFERED_VERSION,
            "notes": "Faster queries",
            "pub_date": "2026-12-01T10:00:00Z",
            # The test build has no updater key, so no signature can pass; any well-formed one will do.
            "platforms": {"linux-x86_64": {"url": f"{self.origin}/files/new.AppImage", "signature": "untrusted"}},
        }
        if mandatory:
            manifest["tarnwick"] = {"mandatory": True}
        with open(os.path.join(self.root, "manifest.json"), "w") as out:
            json.dump(manifest, out)

    def env(self):
        """What the window needs to ask this server first, a second after it starts."""
        return dict(super().env(), TARNWICK_TEST_UPDATE_ENDPOINT=f"{self.origin}/files/manifest.json",
                    TARNWICK_TEST_TIMINGS="updates.first_check_delay=1s")
