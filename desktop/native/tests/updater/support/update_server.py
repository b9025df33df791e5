#!/usr/bin/env python3
"""A local HTTPS update server for the updater, update and APT tests.

Started with a work directory. It makes a throw-away test CA and a server
certificate for 127.0.0.1 there (ca.pem is what the client trusts), listens on
127.0.0.1 on a free port and prints "PORT <n>" once it accepts connections.

Routes come from <dir>/routes.json, read at every request so a test can change
them between calls: {"/path": {"status": 200, "file": "name" | "body": "text",
"content_type": "...", "truncate_to": n, "no_length": true}}. Every request is
appended to <dir>/requests.jsonl as {"path": ..., "headers": {...}}.
"""
import http.server
import json
import os
import ssl
import subprocess
import sys


def make_certificates(work):
    ca_key, ca_pem = os.path.join(work, "ca.key"), os.path.join(work, "ca.pem")
    key, csr, pem = (os.path.join(work, n) for n in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(work, "server.ext")
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
    # P-256 keys: an RSA key costs a quarter of a second to make, and every test starts a server
    new_key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    subprocess.run(["openssl", "req", "-x509", *new_key, "-keyout", ca_key, "-out", ca_pem,
                    "-days", "2", "-subj", "/CN=Tarnwick Test CA"], **quiet)
    subprocess.run(["openssl", "req", *new_key, "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1"], **quiet)
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-CAcreateserial",
                    "-out", pem, "-days", "2", "-extfile", ext], **quiet)
    return pem, key


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    work = "."

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(self.work, "requests.jsonl"), "a") as log:
            log.write(json.dumps({"path": self.path, "headers": dict(self.headers.items())}) + "\n")
        try:
            with open(os.path.join(self.work, "routes.json")) as f:
                routes = json.load(f)
        except FileNotFoundError:
            routes = {}
        route = routes.get(self.path)
        if route is None:
            route = {"status": 404, "body": "not found"}
        if "file" in route:
            with open(os.path.join(self.work, route["file"]), "rb") as f:
                body = f.read()
        else:
            body = route.get("body", "").encode("utf-8")
        self.send_response(route.get("status", 200))
        self.send_header("Content-Type", route.get("content_type", "application/octet-stream"))
        if route.get("no_length"):
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if "truncate_to" in route:
            body = body[: route["truncate_to"]]
            self.close_connection = True
        step = 4096
        for start in range(0, len(body), step):
            self.wfile.write(body[start:start + step])
            self.wfile.flush()


def main():
    work = sys.argv[1]
    pem, key = make_certificates(work)
    Handler.work = work
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(pem, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
