"""The window's pages under their content security policy, in the real web view."""
import base64
import hashlib
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import AppTestCase  # noqa: E402
from page_probe import probe_env, wait_probe, write_export  # noqa: E402

LISTED = "window.__results.runs.push('listed');"
UNLISTED = "window.__results.runs.push('unlisted');"

# The first inline script runs if its hash is in the page's list. It then adds
# two inline scripts of its own: one whose text equals a script of the page
# (so its hash is listed) and one whose text appears nowhere (not listed).
PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>policy</title>
<script>
window.__results = {runs: ["first"], violations: [], secure: window.isSecureContext, origin: location.origin};
document.addEventListener("securitypolicyviolation", function (e) {
  window.__results.violations.push(e.violatedDirective);
});
</script>
<script>""" + LISTED + """</script>
</head><body>
<script>
function addInline(text) {
  var s = document.createElement("script");
  s.textContent = text;
  document.body.appendChild(s);
}
addInline(""" + repr(LISTED) + """);
addInline(""" + repr(UNLISTED) + """);
window.__done = fetch("/").then(function (r) {
  window.__results.policy = r.headers.get("Content-Security-Policy");
  window.__results.contentType = r.headers.get("Content-Type");
});
</script>
</body></html>
"""

START_PAGE_PROBE = (
    "const wait = ms => new Promise(r => setTimeout(r, ms));"
    "const shown = () => document.querySelector('[data-testid=auth-page], [data-testid=dashboard-page]');"
    "for (let i = 0; i < 300 && !shown(); i++) { await wait(100); }"
    "const served = await fetch('/dashboard');"
    "return JSON.stringify({"
    "  firstScript: performance.getEntriesByName('tarnwick:first-script').length,"
    "  theme: document.documentElement.className,"
    "  rendered: !!shown(),"
    "  path: location.pathname,"
    "  inline: [...document.querySelectorAll('script:not([src])')].map(s => s.textContent),"
    "  secure: window.isSecureContext, origin: location.origin,"
    "  policy: served.headers.get('Content-Security-Policy'),"
    "  dashboardHasPrePaint: (await served.text()).includes('tarnwick:first-script')"
    "});"
)


def hash_source(text):
    digest = hashlib.sha256(text.encode("utf-8")).digest()
    return "'sha256-" + base64.b64encode(digest).decode() + "'"


def script_src(policy):
    for directive in policy.split("; "):
        if directive.startswith("script-src "):
            return directive.split(" ")[1:]
    return []


class AssetPolicy(AppTestCase):
    def test_only_inline_scripts_whose_hash_is_listed_run(self):
        export = write_export({"index.html": PAGE, "_app/lib.js": "export const x = 1;\n"})
        app = self.start(env=probe_env(export))
        uri, results = wait_probe(app, timeout=90)
        self.assertEqual(uri, "app://localhost/index.html", app.out.snapshot())
        # The page's own scripts ran, and so did the added script whose hash is listed...
        self.assertEqual(results["runs"].count("first"), 1, results)
        self.assertEqual(results["runs"].count("listed"), 2, results)
        # ...but the added script whose hash is not listed did not, although the
        # configured policy allows 'unsafe-inline'.
        self.assertNotIn("unlisted", results["runs"], results)
        self.assertIn("script-src-elem", results["violations"])
        self.assertTrue(results["secure"])
        self.assertEqual(results["origin"], "app://localhost")

        sources = script_src(results["policy"])
        self.assertIn("'unsafe-inline'", sources)
        self.assertIn(hash_source(LISTED), sources)
        self.assertNotIn(hash_source(UNLISTED), sources)
        self.assertIn(hash_source("export const x = 1;\n"), sources)
        self.assertTrue(results["contentType"].startswith("text/html"), results)
        self.assertIn("frame-ancestors 'none'", results["policy"])

    def test_the_embedded_start_page_runs_its_scripts_under_its_policy(self):
        app = self.start(env=probe_env(body=START_PAGE_PROBE))
        uri, results = wait_probe(app, timeout=90)
        self.assertEqual(uri, "app://localhost/index.html", app.out.snapshot())
        # The pre-paint script ran (its hash is listed) and set the default theme.
        self.assertEqual(results["firstScript"], 1, results)
        self.assertEqual(results["theme"].split()[0], "light", results)
        self.assertTrue(results["rendered"], results)
        # "/" cannot redirect: the page moved to "/dashboard" in place.
        self.assertNotEqual(results["path"], "/", results)
        self.assertTrue(results["secure"])
        self.assertEqual(len(results["inline"]), 1, results)
        # "/dashboard" is a page of its own, with the same pre-paint script listed in its policy.
        self.assertTrue(results["dashboardHasPrePaint"], results)
        sources = script_src(results["policy"])
        self.assertIn("'self'", sources)
        self.assertIn(hash_source(results["inline"][0]), sources)


if __name__ == "__main__":
    unittest.main(verbosity=2)
