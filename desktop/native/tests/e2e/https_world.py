"""The fixtures' HTTPS file server on 127.0.0.1 behind a throw-away certificate authority,
for flows in which the window downloads something. Files put in .root are served under
/files/<name>; the window trusts the authority through SSL_CERT_FILE (env())."""
import os
import subprocess
import sys
import tempfile

from harness import Lines, stop_process

FIXTURES = os.path.join(os.path.dirname(__file__), "..", "fixtures", "https")


class LocalHttpsServer:
    def __init__(self, prefix, timeout=60.0):
        self.dir = tempfile.mkdtemp(prefix=prefix, dir=os.environ.get("TARNWICK_E2E_WORLD"))
        certs = os.path.join(self.dir, "certs")
        self.root = os.path.join(self.dir, "root")
        os.makedirs(certs)
        os.makedirs(self.root)
        subprocess.run(["sh", os.path.join(FIXTURES, "make_test_ca.sh"), certs], check=True, capture_output=True,
                       timeout=60)
        self.ca_file = os.path.join(certs, "ca.pem")
        self.log = os.path.join(self.dir, "requests.log")
        self.proc = subprocess.Popen([sys.executable, os.path.join(FIXTURES, "https_server.py"), "--root", self.root,
                                      "--cert", os.path.join(certs, "server.pem"),
                                      "--key", os.path.join(certs, "server.key"), "--log", self.log],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = Lines(self.proc.stdout).wait_for(lambda text: text.startswith("PORT "), timeout)
        if not line:
            self.close()
            raise RuntimeError("the HTTPS test server did not start")
        self.origin = f"https://127.0.0.1:{line.split()[1]}"

    def env(self):
        return {"SSL_CERT_FILE": self.ca_file, "no_proxy": "127.0.0.1"}

    def requests(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as log:
            return log.read().splitlines()

    def close(self):
        stop_process(self.proc)
