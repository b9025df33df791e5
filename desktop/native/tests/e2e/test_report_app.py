"""The Reports work tab: the report app in a frame of its own origin, signed in
by the main page's messages, sending notices to the activity centre, and
unable to reach the main page's storage or the shell."""
import json
import os
import sys
import time
import unittest
from urllib.parse import quote

sys.path.insert(0, os.path.dirname(__file__))
from plumbing_world import page  # noqa: E402
from signed_in_world import SignedInWorld  # noqa: E402
from webdriver import ELEMENT, PageServer, WebDriverError  # noqa: E402

FRAME = "//iframe[starts-with(@src, 'app://reports/')]"

# Runs in the report frame: what the page is and what it can reach.
FRAME_FACTS = """
const done = arguments[arguments.length - 1];
const facts = {href: location.href, origin: location.origin, secure: isSecureContext,
               page: JSON.parse(document.getElementById("report-page").textContent).page,
               sessionToken: sessionStorage.getItem("tarnwick_auth_token"),
               localToken: localStorage.getItem("tarnwick_auth_token"), cookie: null};
try { facts.cookie = document.cookie; } catch (error) { facts.cookie = "threw: " + error.name; }
try { facts.parentBridge = typeof window.parent.__TARNWICK__; } catch (error) { facts.parentBridge = "blocked"; }
try { facts.parentSession = window.parent.sessionStorage.length; } catch (error) { facts.parentSession = "blocked"; }
try { facts.parentDocument = window.parent.document.title; } catch (error) { facts.parentDocument = "blocked"; }
facts.hasBridge = typeof __TARNWICK__ !== "undefined";
const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tarnwick;
facts.answers = [];
(async () => {
  if (channel) {
    for (const secret of [undefined, "", "0".repeat(64)]) {
      try {
        await channel.postMessage({secret, cmd: "get_app_version", args: "{}", bytes: false});
        facts.answers.push({resolved: true});
      } catch (error) {
        // the program's answer is the rejection's text
        try { facts.answers.push(JSON.parse(error.message)); } catch (_) { facts.answers.push({thrown: String(error)}); }
      }
    }
  }
  done(facts);
})();
"""

# A page of another origin framed by the main page: asks for the session as
# the report app would and reports whatever comes back within two seconds.
FOREIGN_FRAME = """<!doctype html><html><body><script>
const heard = [];
window.addEventListener("message", (event) => heard.push(event.data));
window.parent.postMessage({type: "tarnwick:report-auth-request", version: 1}, "*");
window.parent.postMessage({type: "tarnwick:activity-request", version: 1}, "*");
setTimeout(() => window.parent.postMessage(JSON.stringify({foreignHeard: heard.length}), "*"), 2000);
</script></body></html>"""

FRAME_AND_WAIT = """
const [url, done] = arguments;
window.addEventListener("message", (event) => {
  if (typeof event.data === "string" && event.data.includes("foreignHeard")) done(JSON.parse(event.data));
});
const frame = document.createElement("iframe");
frame.src = url;
document.body.appendChild(frame);
"""


def wait_until(check, timeout=60.0, step=0.2):
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


class ReportApp(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world = SignedInWorld("reports@example.com", "report pass word")
        cls.app = cls.world.app
        cls.server = PageServer({"/foreign.html": FOREIGN_FRAME})

    @classmethod
    def tearDownClass(cls):
        cls.server.close()
        cls.world.close()

    def setUp(self):
        self.app.switch_to_parent()
        self.app.switch_to_parent()

    def open_reports(self):
        page(self.app, "t.openReportsTab(); return null;")
        frame = wait_until(lambda: self.app.find_all(FRAME), timeout=60)
        self.assertTrue(frame, "the report tab's frame never appeared")
        return frame[0]

    def enter_frame(self):
        self.app.switch_to_parent()
        element = wait_until(lambda: self.app.find_all(FRAME), timeout=60)[0]
        self.app._request("POST", f"/session/{self.app.session_id}/frame", {"id": {ELEMENT: element}})

    def frame_facts(self):
        self.enter_frame()
        try:
            return self.app.execute_async(FRAME_FACTS)
        finally:
            self.app.switch_to_parent()

    def wait_for_home(self):
        def home():
            try:
                facts = self.frame_facts()
            except WebDriverError:
                return None  # the frame moved on while the script ran
            return facts if facts["page"] == "index" and facts["sessionToken"] else None
        facts = wait_until(home, timeout=60, step=0.5)
        self.assertIsNotNone(facts, "the report frame never reached its home signed in")
        return facts

    def test_1_the_tab_signs_the_report_app_in_on_its_own_origin(self):
        self.open_reports()
        facts = self.wait_for_home()
        print("[MEASURED] framed report page:", json.dumps({k: facts[k] for k in ("origin", "secure", "cookie")}))
        self.assertEqual(facts["origin"], "app://reports")
        self.assertTrue(facts["href"].startswith("app://reports/"), facts)
        # The token lives in the frame's session storage only.
        main_token = self.app.execute("return sessionStorage.getItem('tw_session_cookie:uat_token');")
        self.assertEqual(facts["sessionToken"], main_token)
        self.assertIsNone(facts["localToken"])
        self.assertNotIn("tarnwick_auth_token", facts["cookie"] or "")
        # The stored tab address never keeps the token; the skeleton is gone.
        tabs = page(self.app, "return t.stores.useTabsStore.getState().tabs.map((tab) => tab.url || '');")
        self.assertTrue(any("app://reports/reports/auth" in url for url in tabs), tabs)
        self.assertFalse(any("token=" in url for url in tabs), tabs)
        covered = "return document.querySelector('[data-testid=\"report-frame-skeleton\"]') !== null;"
        self.assertTrue(wait_until(lambda: not self.app.execute(covered), 60))

    def test_2_the_frame_cannot_reach_the_main_page_or_the_shell(self):
        self.open_reports()
        facts = self.wait_for_home()
        self.assertFalse(facts["hasBridge"], facts)
        self.assertEqual(facts["parentBridge"], "blocked", facts)
        self.assertEqual(facts["parentSession"], "blocked", facts)
        self.assertEqual(facts["parentDocument"], "blocked", facts)
        for answer in facts["answers"]:
            self.assertEqual(answer, {"ok": False, "error": "Command get_app_version not allowed by ACL"}, facts)
        self.assertEqual(self.app.invoke("get_app_version"), "1.2.20")

    def test_3_messages_carry_each_side_s_exact_origin(self):
        self.open_reports()
        self.wait_for_home()
        self.app.execute("window.__heardFromReports = []; window.addEventListener('message', (e) => "
                         "window.__heardFromReports.push(e.origin)); return null;")
        self.enter_frame()
        self.app.execute("window.__heardFromParent = []; window.addEventListener('message', (e) => "
                         "window.__heardFromParent.push(e.origin));"
                         "window.parent.postMessage({type: 'tarnwick:report-auth-request', version: 1}, 'app://localhost');"
                         "return null;")
        heard_in_frame = wait_until(lambda: self.app.execute("return window.__heardFromParent;"), 60)
        self.app.switch_to_parent()
        heard_in_parent = self.app.execute("return window.__heardFromReports;")
        print("[MEASURED] event.origin:", json.dumps({"in frame": heard_in_frame, "in parent": heard_in_parent}))
        self.assertEqual(set(heard_in_frame), {"app://localhost"})
        self.assertIn("app://reports", heard_in_parent)

    def test_4_a_renewed_main_token_reaches_the_frame(self):
        self.open_reports()
        before = self.wait_for_home()["sessionToken"]
        # Tokens carry whole seconds: the service's clock moves on one, so the renewed token differs.
        self.world.cloud.control("POST", "/clock", {"advanceMs": 1000})
        renewed = page(self.app, "return await t.refreshSession();")
        self.assertIsInstance(renewed, str)
        self.assertNotEqual(renewed, before)
        self.assertTrue(wait_until(lambda: self.wait_for_home()["sessionToken"] == renewed, 60, 0.5))

    def test_5_a_report_notice_lands_in_the_activity_centre_and_its_dismiss_removes_it(self):
        self.open_reports()
        self.wait_for_home()
        events = "return t.stores.useActivityCenterStore.getState().events.filter((e) => e.id.startsWith('report:'));"
        self.enter_frame()
        self.app.execute("window.__notice = window.__tarnwickReportTest.toast({title: 'Report saved', "
                         "description: 'All blocks were stored.'}); return null;")
        self.app.switch_to_parent()
        raised = wait_until(lambda: page(self.app, events), 60)
        self.assertTrue(raised, "the notice never reached the activity centre")
        self.assertEqual(raised[0]["title"], "Report saved")
        self.assertEqual(raised[0]["source"], "Reports")
        self.assertRegex(raised[0]["id"], r"^report:[^:]+:report-[0-9a-z]+-\d+$")
        self.enter_frame()
        shown_locally = self.app.execute("return document.querySelectorAll('.report-toast').length;")
        self.app.execute("window.__notice.dismiss(); return null;")
        self.app.switch_to_parent()
        self.assertEqual(shown_locally, 0)
        self.assertTrue(wait_until(lambda: page(self.app, events) == [], 60))

    def test_6_a_foreign_frame_gets_no_answer(self):
        self.open_reports()
        self.wait_for_home()
        report = self.app.execute_async(FRAME_AND_WAIT, self.server.url("/foreign.html"))
        self.assertEqual(report, {"foreignHeard": 0})

    def test_7_redirects_stay_on_the_report_app(self):
        self.open_reports()
        token = self.wait_for_home()["sessionToken"]
        org = page(self.app, "return t.stores.useAuthStore.getState().organizations.selectedOrg.orgId;")
        for redirect in ["javascript:alert(1)", "//evil.example", "https://evil.example"]:
            with self.subTest(redirect=redirect):
                target = (f"app://reports/reports/auth?token={quote(token)}&orgId={quote(org)}&theme=light&sc=desktop"
                          f"&redirect={quote(quote(redirect, safe=''), safe='')}")
                self.enter_frame()
                self.app.execute(f"location.href = {target!r}; return null;")
                self.app.switch_to_parent()
                def landed():
                    try:
                        facts = self.frame_facts()
                    except WebDriverError:
                        return None
                    return facts if "/auth" not in facts["href"] else None
                facts = wait_until(landed, 60, 0.3)
                self.assertIsNotNone(facts)
                self.assertEqual(facts["href"], "app://reports/")
                self.assertEqual(facts["page"], "index")

    def test_8_the_report_app_never_becomes_the_main_document(self):
        target = "app://reports/reports/"
        self.app.execute(f"location.href = {target!r}; return null;")
        self.assertIsNotNone(self.app.wait_for_line(f"not loading {target}", timeout=60))
        self.app.wait_for_bridge()
        self.assertTrue(self.app.current_url().startswith("app://localhost/"), self.app.current_url())
        self.assertEqual(self.app.invoke("get_app_version"), "1.2.20")


if __name__ == "__main__":
    unittest.main(verbosity=2)
