"""A report shared inside an organisation, in the real window: the owner ticks a member in the
share dialog of the Reports tab and shares; the member, in the owner's organisation, finds it
under "Shared with me" with the owner's name and the share's rights, and opens it in the viewer
only, without the editor, since the share is to view."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import wait_until  # noqa: E402
from screen import ON_SCREEN, Screen  # noqa: E402
from team_world import TeamWindows  # noqa: E402
from webdriver import ELEMENT, WebDriverError  # noqa: E402

OWNER = "orla@example.test"
OWNER_NAME = "Orla Owner"
MEMBER = "mats@example.test"
MEMBER_NAME = "Mats Member"
PASSWORD = "shared report pass word"
REPORT = "Team numbers"
FRAME = "//iframe[starts-with(@src, 'app://reports/')]"
LAYOUT = {"v": 2, "mode": "grid", "cols": 12, "rowHeight": 32, "pages": [{"id": "page-1", "name": "Overview"}],
          "blocks": [{"i": "t1", "x": 0, "y": 0, "w": 12, "h": 4}]}
BLOCKS = [{"id": "t1", "page_id": "page-1", "type": "text", "title": "Intro", "description": "Orders rose in May."}]


class ReportSharingFlows(TeamWindows, unittest.TestCase):
    def setUp(self):
        self.start_team(OWNER, MEMBER, PASSWORD, names={OWNER: OWNER_NAME, MEMBER: MEMBER_NAME})
        status, login = self.cloud.api("POST", "/auth/login", {"email": OWNER, "password": PASSWORD})
        self.assertEqual(status, 200, login)
        self.owner_token = login["data"]["token"]
        self.org = login["data"]["user"]["organizations"]["owned"][0]["orgId"]
        self.org_name = login["data"]["user"]["organizations"]["owned"][0]["name"]
        status, made = self.cloud.api("POST", "/reports/blank", {"name": REPORT}, self.owner_token, self.org)
        self.assertEqual(status, 200, made)
        self.report = made["data"]["id"]
        status, saved = self.cloud.api("PUT", f"/reports/{self.report}/configuration",
                                       {"visualizations": BLOCKS, "canvas_layout": LAYOUT}, self.owner_token, self.org)
        self.assertEqual(status, 200, saved)

    @staticmethod
    def chosen_org(app):
        try:
            return app.execute("return JSON.parse(sessionStorage.getItem('org') || '{}').orgId || null;")
        except WebDriverError:
            return None  # the page is reloading

    def open_reports(self, app, screen):
        """The Reports tab from the rail; the flow then works inside its frame, once it lists reports."""
        screen.click("button.tw-rail__tool", "Reports", timeout=60.0)
        frame = wait_until(lambda: app.find_all(FRAME), 60.0, 0.2)
        self.assertTrue(frame, "the Reports tab showed no report frame")
        app._request("POST", f"/session/{app.session_id}/frame", {"id": {ELEMENT: frame[0]}})
        inside = Screen(app)

        def listed():
            try:
                return any(text.startswith("My Reports") for text in app.execute(
                    ON_SCREEN + "return [...document.querySelectorAll('h1, h2, h3')].map((h) => seenText(h).trim());"))
            except WebDriverError:
                return False  # the frame moved on (signed in) while the script ran

        self.assertTrue(wait_until(listed, 90.0, 0.3), "the report frame never listed the reports")
        return inside

    def test_owner_shares_a_report_and_the_member_opens_it_to_view(self):
        owner = self.open_window(OWNER)
        frame = self.open_reports(owner, Screen(owner))
        frame.click("button", f"Share {REPORT}", timeout=60.0)
        frame.wait_text('[data-testid="share-modal"] .share-modal__members', lambda text: MEMBER in text,
                        "the share dialog never listed the member", timeout=60.0)
        frame.click('[data-testid="share-modal"] label', MEMBER_NAME)
        frame.seen('[data-testid="share-modal"] p', "1 member selected")
        frame.click('[data-testid="share-modal"] footer button', "Share")
        frame.seen('[data-testid="share-modal"] [role="status"]', "Report shared successfully with 1 user(s)", timeout=60.0)
        frame.picture("report-shared-by-owner")
        status, shares = self.cloud.api("GET", f"/share/{self.report}/shares", token=self.owner_token, org=self.org)
        self.assertEqual(status, 200, shares)
        self.assertEqual([(s["targetUser"]["email"], s["permission"]) for s in shares["data"]["userShares"]], [(MEMBER, "view")])
        self.close_window(owner)

        member = self.open_window(MEMBER)
        screen = Screen(member)
        # the member works in the owner's organisation, chosen in the profile menu
        screen.click("button.tw-rail__profile", timeout=60.0)
        screen.click("button.tw-profile-menu__org", f"{self.org_name}ID: {self.org}")
        self.assertTrue(wait_until(lambda: self.chosen_org(member) == self.org, 90.0, 0.5), "the organisation switch did not hold")
        member.wait_for_bridge()
        frame = self.open_reports(member, Screen(member))
        shared = '[aria-label="Reports shared with me"]'
        frame.wait_text(f"{shared} h3", lambda text: text.startswith("Shared with me") and text.endswith("1"),
                        "the member's list has no shared report", timeout=60.0)
        frame.seen("button", "Refresh", timeout=60.0)  # the list has finished loading
        row = frame.read(f'{shared} button[aria-label="Open {REPORT}"]')
        self.assertIn("View only", row)
        self.assertIn(f"Shared by {OWNER_NAME}", row)
        frame.picture("report-shared-with-member")
        frame.click(f'{shared} button[aria-label="Open {REPORT}"]')
        frame.wait_text('[data-testid="report-viewer"]', lambda text: "Orders rose in May." in text,
                        "the shared report never showed in the viewer", timeout=60.0)
        frame.seen(".rm-bar .rm-pill", "View only")
        # the tabs a user sees in the report's bar (one laid out but not drawn is not offered)
        self.assertEqual(member.execute(ON_SCREEN + "return [...document.querySelectorAll('.rm-bar [role=tab]')]"
                                        ".filter((t) => __drawn(t)).map((t) => t.innerText.trim());"),
                         ["Preview"], "a report shared to view offers its editor")
        frame.picture("report-shared-opened-by-member")


if __name__ == "__main__":
    unittest.main()
