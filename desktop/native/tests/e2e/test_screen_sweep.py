"""Every screen and dialog one window reaches, at 1280x800 and at the window's minimum size
(1024x700, the main window's geometry hints): the workspace, a collection tab's JSON, tree and
table views, an aggregation, the shell and SQL with results, the Connection Manager, Create
Index, Export, Import and Query Failed, a toolbar menu, each Settings section, the report list, builder and
viewer, and the sign-in and sign-up pages after signing out. Each is saved as a picture under
build/screens/; a main region without height or sibling labels (tabs, radios, navigation
items) whose boxes overlap, a character that no font the front-end ships carries (the machine's
fonts would draw it, or a box), a query toolbar that wraps at 1280x800 or at the opening size
(1200x900) and a Settings section whose end no scrolling reaches are faults, gathered over the
whole sweep and reported together. test_screen_sweep_dark.py takes the work screens again in
the dark theme."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from cloud_world import BUILD_EXPORT, wait_page  # noqa: E402
from font_coverage import shipped_coverage  # noqa: E402
from harness import wait_until  # noqa: E402
from mongosh_world import PlacedShellWorldCase, place_launcher  # noqa: E402
from page_actions import VIEW_MODE, enter_frame  # noqa: E402
from plumbing_world import page  # noqa: E402
from screen import Screen  # noqa: E402
from settings_world import NAV_SECTIONS, SECTION  # noqa: E402
from signed_in_world import open_shared_world  # noqa: E402
from test_report_viewer import CloudApi  # noqa: E402
from webdriver import WebDriverError  # noqa: E402

EMAIL = "sweep@example.com"
PASSWORD = "screen sweep pass word"
# The main window's minimum size (its GTK geometry hints) and a common laptop size.
SIZES = (("1280", 1280, 800), ("1024", 1024, 700))
# The size the main window opens at; its toolbars hold one row there as at 1280x800.
OPENING_SIZE = (1200, 900)
REPORT_FRAME = "iframe[src^='app://reports/']"

# Labels that sit side by side; the sweep checks each kind among its own.
LABELS = ('[role="tab"]', '[role="radio"]', '[role="menuitem"]', "nav button", "nav a", "label")

COLLECTION = '[data-testid="collection-view"]'
WORKSPACE = ('[data-testid="main-layout"]', 'nav[aria-label="Workspace"]')
TABS = WORKSPACE + ('[role="tablist"]',)
OPERATOR = '[data-testid="aggregation-view"] select[aria-label="Stage operator"]'

# The lines of buttons in the row that holds a tab's query toolbar, top to bottom: a button
# begins a new line only below the whole line before it (a smaller switch, centred, does not).
TOOLBAR_ROWS = """
const bar = document.querySelector(arguments[0] + ' [role="toolbar"][aria-label="Query toolbar"]');
if (!bar) return null;
const boxes = [...bar.parentElement.querySelectorAll('button')]
  .map((button) => [button, button.getBoundingClientRect()])
  .filter(([, box]) => box.width >= 1 && box.height >= 1)
  .sort(([, p], [, q]) => p.top - q.top);
const rows = [];
for (const [button, box] of boxes) {
  const row = rows[rows.length - 1];
  const name = button.textContent.trim() || button.getAttribute('aria-label');
  if (row && box.top < row.bottom - 1) { row.names.push(name); row.bottom = Math.max(row.bottom, box.bottom); }
  else rows.push({bottom: box.bottom, names: [name]});
}
return rows.map((row) => row.names);
"""


# The texts of the rows matching arguments[0] that a box of theirs cuts (a part wider than its box).
CUT_TEXT = """
const cut = (el) => el.scrollWidth > el.clientWidth + 1 || [...el.children].some(cut);
return [...document.querySelectorAll(arguments[0])].filter(cut).map((row) => row.innerText);
"""


def add_tab(app, connection_id, kind, title, database="shop", collection=""):
    page(app, """t.stores.useTabsStore.getState().addTab({type: arguments[0], title: arguments[1],
        connectionId: arguments[2], database: arguments[3], collection: arguments[4]});""",
         kind, title, connection_id, database, collection)


class SweepSteps(PlacedShellWorldCase):
    """The sweep's steps; a suite sets THEME and runs them in its one window."""
    THEME = "light"

    @classmethod
    def setUpClass(cls):
        cls.fonts = shipped_coverage(BUILD_EXPORT)
        place_launcher()  # the shell tab runs the stand-in's mongosh, placed as an installed copy
        # Selected as a user opens it, so the explorer lists it beside the tabs.
        cls.world = open_shared_world(EMAIL, PASSWORD, opening="selectConnection")
        cls.app = cls.world.app
        cls.screen = Screen(cls.app)
        cls.faults = []

    # -- the window's size and what each screen must show

    def resize(self, width, height):
        self.app.switch_to_parent()
        self.screen.size_window(width, height)

    def shoot(self, name, regions, in_frame=False, layer=""):
        """At each size: every region is seen with a box, no two labels of a kind overlap, every
        character shown is in a shipped font, and the window is saved as <name>-<width>.png
        (<name>-dark-<width>.png in the dark theme). layer scopes the labels (the open dialog)."""
        if self.THEME != "light":
            name = f"{name}-{self.THEME}"
        for tag, width, height in SIZES:
            self.resize(width, height)
            # Off the window: a hint under the pointer is not part of the screen being looked at.
            subprocess.run(["xdotool", "mousemove", "1590", "1190"], check=True, timeout=10)
            if in_frame:
                self.enter_reports()
            where = f"{name} at {width}x{height}"
            for region in regions:
                try:  # a box of no height is not seen; the screen is ready, so this is no wait
                    self.screen.seen(region, timeout=5)
                except AssertionError as error:
                    self.faults.append(f"{where}: {region}: {error}")
            for kind in LABELS:
                for pair in self.screen.overlaps(f"{layer} {kind}".strip()):
                    self.faults.append(f"{where}: {kind} {pair[2]!r} overlaps {pair[3]!r}")
            self.faults.extend(f"{where}: {fault}" for fault in self.glyph_faults())
            self.screen.picture(f"{name}-{tag}")
            if in_frame:
                self.app.switch_to_parent()
        self.resize(1280, 800)

    def glyph_faults(self):
        """Text set in a font the front-end does not ship, and characters its font lacks."""
        faults = []
        for family, chars in sorted(self.screen.visible_text().items()):
            covered = self.fonts.get(family)
            if covered is None:
                faults.append(f"text in {family!r}, a font the front-end does not ship: {next(iter(chars.values()))!r}")
                continue
            faults.extend(f"no glyph for U+{ord(char):04X} {char!r} in {family}: {sample!r}"
                          for char, sample in sorted(chars.items()) if ord(char) not in covered)
        return faults

    def toolbar_in_one_row(self, view):
        """At 1280x800 and at the window's opening size the tab's toolbar holds one row: no
        button stands below the line of the others."""
        for width, height in ((1280, 800), OPENING_SIZE):
            self.resize(width, height)
            rows = self.app.execute(TOOLBAR_ROWS, view)
            if rows is None:
                self.faults.append(f"{view}: no query toolbar")
            elif len(rows) > 1:
                self.faults.append(f"{view} at {width}x{height}: the toolbar wraps into {len(rows)} rows: {rows}")
        self.resize(1280, 800)

    def choose_theme(self, choice):
        """Settings' Appearance section, as a user picks a theme: the account keeps it, and
        the page follows the account's theme while signed in."""
        theme = "dark" if choice == "Dark" else "light"
        page(self.app, "t.stores.useUIStore.getState().openSettings();")
        self.screen.click(SECTION, "Appearance", timeout=60)
        self.screen.click('[role="radiogroup"][aria-label="Theme"] .tw-choice-card__label', choice, timeout=60)
        self.assertTrue(wait_until(lambda: self.app.execute("return document.documentElement.classList.contains(arguments[0]);", theme),
                                   60, 0.2), f"the page did not turn {theme}")
        page(self.app, "t.stores.useUIStore.getState().closeSettings();")

    def enter_reports(self):
        """Switches into the Reports tab's frame (named first, for WebDriver to find it)."""
        self.app.switch_to_parent()
        named = f"const f = document.querySelector({REPORT_FRAME!r}); if (!f) return false; f.id = f.id || 'reports-frame'; return true;"
        self.assertTrue(wait_until(lambda: self.app.execute(named), 60, 0.2), "no Reports frame")
        enter_frame(self.app, self.app.execute(f"return document.querySelector({REPORT_FRAME!r}).id;"))
        self.screen = Screen(self.app)  # the frame's page starts elsewhere on the screen

    def in_reports(self, check, what, timeout=60.0):
        """Waits until check() holds inside the Reports frame, entering it afresh each time: the
        frame's page moves on (its sign-in hands over to the list, a link loads the viewer), and a
        script that runs across that unload is lost with the page it ran in."""
        def entered_check():
            try:
                self.enter_reports()
                return check()
            except WebDriverError:
                return False  # the frame moved on while the script ran

        self.assertTrue(wait_until(entered_check, timeout, 0.3), what)

    def laid_out(self, selector):
        """Whether a user sees the element now (the kit's checks, once)."""
        return "problem" not in (self.screen.locate(selector) or {"problem": "no answer"})

    def dialog(self, text, timeout=60.0):
        """Waits until a user reads text in the last dialog."""
        self.screen.shows(text, '[role="dialog"], [role="alertdialog"]', timeout)

    def close_dialog(self):
        """Its Cancel or Close button, else Escape."""
        dialogs = '[role="dialog"], [role="alertdialog"]'
        name = next((n for n in ("Cancel", "Close") if "problem" not in self.screen.locate("button", n, dialogs)), None)
        if name:
            self.screen.click("button", name, dialogs)
        else:
            self.screen.keys("Escape")
        self.assertTrue(wait_until(lambda: not self.app.execute("return document.querySelector('[role=dialog],[role=alertdialog]');"),
                                   30, 0.2), "the dialog stayed open")

    def replace_text(self, selector, text):
        """Real keys into an editor (Screen.fill), then Escape for any completion list."""
        self.screen.fill(selector, text)
        self.screen.keys("Escape")

    # -- the sweep

    def work_screens(self):
        """The workspace and the screens a user works in: each tab kind, its views and dialogs."""
        self.resize(1280, 800)
        self.screen.seen('[data-testid="workspace-home"]', timeout=60)
        self.shoot("workspace", WORKSPACE + ('[data-testid="workspace-home"]',))
        self.explorer()
        self.collection_tab()
        self.workspace_dialogs()
        self.query_tabs()

    def explorer(self):
        """The explorer with a database's collections listed under it."""
        expand = 'button[aria-label="Expand"]'
        connection = f'[data-testid="connection-{self.world.connection_id}"]'
        listed = wait_until(lambda: self.app.execute("""return document.querySelector('[data-testid="database-shop"]') ? 'listed'
            : document.querySelector(arguments[0]) ? 'closed' : null;""", f"{connection} {expand}"), 60, 0.2)
        self.assertTrue(listed, "the explorer showed neither the connection nor its databases")
        if listed == "closed":
            self.screen.click(f"{connection} {expand}")
        self.screen.click(f'[data-testid="database-shop"] {expand}', timeout=60)
        self.screen.click(f'[data-testid="collections-shop"] {expand}', timeout=60)
        self.screen.seen('[data-testid="collection-orders"]', timeout=60)
        self.shoot("explorer", WORKSPACE + ('[data-testid="explorer"]', '[data-testid="collection-orders"]'))

    def collection_tab(self):
        add_tab(self.app, self.world.connection_id, "collection", "orders", collection="orders")
        self.screen.wait_text(f'{COLLECTION} [data-testid="pagination-info"]', lambda t: t.startswith("Documents 1 to"), "no first page", timeout=60)
        for view, testid in (("json", "result-json"), ("tree", "result-tree"), ("table", "result-table")):
            self.screen.choose(VIEW_MODE, view)
            self.screen.seen(f'[data-testid="{testid}"]', timeout=60)
            self.shoot(f"collection-{view}", TABS + (COLLECTION, f'[data-testid="{testid}"]'))
        self.toolbar_in_one_row(COLLECTION)

        # Export: the scope, then the options of the query's results
        self.screen.click(f"{COLLECTION} button", "Export")
        self.dialog("Select Export Scope")
        self.shoot("dialog-export-scope", ('[role="dialog"]',), layer='[role="dialog"]')
        self.screen.click('[role="dialog"] button strong', "Query Results Export")
        self.dialog("Fields to Export")
        self.shoot("dialog-export-options", ('[role="dialog"]',), layer='[role="dialog"]')
        self.close_dialog()

        # The toolbar's More menu floats over the tab on a surface of its own
        self.screen.click(f"{COLLECTION} button", "More")
        self.screen.seen('[role="menu"]', timeout=30)
        self.shoot("menu-more", ('[role="menu"]',), layer='[role="menu"]')
        self.screen.keys("Escape")
        self.assertTrue(wait_until(lambda: not self.app.execute("return document.querySelector('[role=menu]');"), 30, 0.2),
                        "the menu stayed open")

        # Query Failed: an unknown operator typed into the query editor
        self.replace_text(f'{COLLECTION} [contenteditable="true"][aria-label="Query"]', "{n: {$nosuch: 1}}")
        self.screen.click(f"{COLLECTION} button", "Execute")
        self.dialog("Query Failed")
        self.shoot("dialog-query-failed", ('[role="dialog"]',), layer='[role="dialog"]')
        self.close_dialog()

    def workspace_dialogs(self):
        self.screen.click(".tw-rail__tool", "Connections")
        self.dialog("Connection Manager")
        self.shoot("dialog-connections", ('[role="dialog"]',), layer='[role="dialog"]')
        self.close_dialog()

        add_tab(self.app, self.world.connection_id, "indexes", "Indexes - orders", collection="orders")
        self.screen.click("button", "Create Index")
        self.dialog("Create Index")
        self.shoot("dialog-create-index", ('[role="dialog"]',), layer='[role="dialog"]')
        self.close_dialog()

        add_tab(self.app, self.world.connection_id, "import", "import: shop")
        self.screen.seen(".tw-import-view__cards", timeout=60)
        self.shoot("import", TABS + ('[data-testid^="import-view-"]', ".tw-import-view__cards"))

    def query_tabs(self):
        add_tab(self.app, self.world.connection_id, "aggregation", "aggregate: orders", collection="orders")
        self.screen.wait_text('[data-testid="aggregation-view"] [data-testid="pagination-info"]', lambda t: t.startswith("Documents 1 to"),
                              "the aggregation showed no page", timeout=60)
        self.shoot("aggregation", TABS + ('[data-testid="aggregation-view"]',))
        self.toolbar_in_one_row('[data-testid="aggregation-view"]')
        # Two stages, the second a $group: each row shows its name whole beside its switch.
        stages = '[data-testid="aggregation-view"] [data-testid="aggregation-stage"]'
        for count in (1, 2):
            self.screen.click('[data-testid="aggregation-view"] aside button', "Add Stage")
            self.assertTrue(wait_until(lambda: self.app.execute("return document.querySelectorAll(arguments[0]).length;", stages) >= count,
                                       60, 0.2), f"no stage {count}")
        self.screen.choose(OPERATOR, "$group")
        self.screen.wait_text(f"{stages}:nth-child(2) strong", lambda t: t == "$group", "the second stage is no $group", timeout=60)
        self.shoot("aggregation-stages", TABS + (stages, '[data-testid="aggregation-view"] [role="switch"]'))
        for _, width, height in SIZES:
            self.resize(width, height)
            cut = self.app.execute(CUT_TEXT, stages)
            if cut:
                self.faults.append(f"aggregation at {width}x{height}: stage rows cut: {cut}")
        self.resize(1280, 800)

        add_tab(self.app, self.world.connection_id, "sql-to-mongo", "SQL to Mongo: shop")
        self.replace_text('[data-testid="sql-view"] [data-testid="sql-editor"]', "SELECT * FROM orders;")
        self.screen.click('[data-testid="sql-view"] button', "Execute")
        self.screen.wait_text('[data-testid="sql-view"] [data-testid="pagination-info"]', lambda t: t.startswith("Showing 1 to"),
                              "the statement showed no page", timeout=60)
        self.shoot("sql", TABS + ('[data-testid="sql-view"]',))
        self.toolbar_in_one_row('[data-testid="sql-view"]')

        add_tab(self.app, self.world.connection_id, "shell", "shell: orders", collection="orders")
        # mongosh's start (node loading the whole shell) is slow on a busy machine
        self.screen.click('[data-testid="shell-view"] button', "Execute", timeout=120)
        self.screen.wait_text('[data-testid="shell-view"] [data-testid="pagination-info"]', lambda t: t.startswith("Showing 1 to"),
                              "the shell showed no result", timeout=120)
        self.shoot("shell", TABS + ('[data-testid="shell-view"]',))
        self.toolbar_in_one_row('[data-testid="shell-view"]')

    def settings(self):
        page(self.app, "t.stores.useUIStore.getState().openSettings();")
        sections = wait_until(lambda: self.app.execute(NAV_SECTIONS), 60, 0.2)
        self.assertTrue(sections, "Settings listed no sections")
        for section in sections:
            self.screen.click(SECTION, section)
            slug = "".join(c if c.isalnum() else "-" for c in section.lower()).strip("-")
            self.shoot(f"settings-{slug}", ('section[aria-label="Settings"]', 'nav[aria-label="Settings"]'))
            # the section's end is in reach: its column scrolls to it (the wheel turns towards it)
            try:
                self.screen.seen(".tw-settings__page > :last-child", timeout=20)
            except AssertionError as error:
                self.faults.append(f"settings {section}: its end is out of reach: {error}")
        page(self.app, "t.stores.useUIStore.getState().closeSettings();")

    def reports(self):
        api = CloudApi(self.world.cloud, EMAIL, PASSWORD)
        report = api.report_with_two_sources("Sweep report", parts=2)
        # A report's canvas needs the tab's whole width at 1024x700: the explorer goes, as a user hides it.
        self.screen.click('nav[aria-label="Workspace"] button[aria-label="Hide database explorer"]')
        page(self.app, "t.openReportsTab(); return null;")
        self.in_reports(lambda: self.laid_out('[aria-label="Open Sweep report"]'), "the report list never showed Sweep report")
        self.app.switch_to_parent()
        self.shoot("reports-list", ("main, [data-testid='report-manager'], body > div",), in_frame=True)
        self.enter_reports()
        self.screen.click('[aria-label="Open Sweep report"]')
        self.in_reports(lambda: self.laid_out('[data-testid="report-grid-canvas"]'), "the report builder never showed its canvas")
        self.app.switch_to_parent()
        self.shoot("reports-builder", ('[data-testid="report-grid-canvas"]', '[data-testid="data-source-attachment-panel"]'), in_frame=True)
        self.enter_reports()
        self.app.execute(f"location.href = 'app://reports/reports/viewer?reportId={report}'; return null;")
        self.in_reports(lambda: self.app.execute("return document.querySelectorAll('[data-testid^=\"viewer-cell-\"]').length;"),
                        "the viewer drew no block")
        self.app.switch_to_parent()
        self.shoot("reports-viewer", ('[data-testid^="viewer-cell-"]',), in_frame=True)

    def sign_in_pages(self):
        self.app.switch_to_parent()
        page(self.app, "await t.stores.useAuthStore.getState().logout(); return true;")
        wait_page(self.app, lambda p: p["auth"] and "Sign In" in p["text"], 90)
        self.shoot("sign-in", ('[data-testid="auth-page"]', "form"))
        self.screen.press("Sign up")
        wait_page(self.app, lambda p: "Signup & Get Started!" in p["text"])
        self.shoot("sign-up", ('[data-testid="auth-page"]', "form"))



class ScreenSweep(SweepSteps, unittest.TestCase):
    def test_every_screen_at_two_sizes(self):
        self.work_screens()
        self.settings()
        self.reports()
        self.sign_in_pages()
        self.assertEqual(self.faults, [], "layout faults:\n" + "\n".join(self.faults))


if __name__ == "__main__":
    unittest.main(verbosity=2)
