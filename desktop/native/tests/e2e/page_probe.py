"""Runs the real executable on pages a test wrote, and reads page state back.

Test builds serve the asset table built at start-up from TARNWICK_TEST_ASSET_DIR
and, after each finished load, run the async function body in
TARNWICK_TEST_PAGE_PROBE in the page, printing "[TEST] page-probe <uri> <json>".
Console messages of the page go to standard output as well.
"""
import json
import os
import tempfile

PROBE_PREFIX = "[TEST] page-probe "

# Waits for window.__done (a promise the page sets), then returns
# window.__results as JSON text.
AWAIT_RESULTS = (
    "if (window.__done) { await window.__done; } "
    "return JSON.stringify(window.__results || null);"
)


def write_export(files):
    """files: {relative path: text}; returns the directory."""
    root = tempfile.mkdtemp(prefix="tarnwick-export-", dir=os.environ.get("TARNWICK_E2E_WORLD"))
    for relative, text in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="") as out:
            out.write(text)
    return root


def probe_env(export_dir=None, body=AWAIT_RESULTS):
    env = {"TARNWICK_TEST_PAGE_PROBE": body}
    if export_dir:
        env["TARNWICK_TEST_ASSET_DIR"] = export_dir
    return env


def parse_probe(line):
    """(uri, value) of a page-probe line; a JSON text result is decoded too."""
    rest = line[line.index(PROBE_PREFIX) + len(PROBE_PREFIX):]
    uri, _, payload = rest.partition(" ")
    value = json.loads(payload)
    if isinstance(value, str):
        try:
            value = json.loads(value)
        except ValueError:
            pass
    return uri, value


def wait_probe(app, timeout=60.0, uri_suffix=None):
    def wanted(line):
        if PROBE_PREFIX not in line:
            return False
        return uri_suffix is None or parse_probe(line)[0].endswith(uri_suffix)

    line = app.out.wait_for(wanted, timeout=timeout)
    return parse_probe(line) if line else (None, None)
