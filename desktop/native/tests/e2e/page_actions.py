"""Scripts that act on the page as a user would, for WebDriver's execute."""

# What a person sees of an element: shown, a box inside the viewport, and the element (or one
# inside it) at the box's centre.
SEEN = """
const e = arguments[0];
const r = e.getBoundingClientRect();
if (r.width === 0 || r.height === 0 || r.bottom <= 0 || r.right <= 0 || r.top >= innerHeight || r.left >= innerWidth) return false;
const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
return hit !== null && (hit === e || e.contains(hit));
"""

# The collection tab's result view select ("json", "tree", "table"): Screen.choose picks in it.
VIEW_MODE = '[data-testid="collection-view"] select[aria-label="View mode"]'

ACTIVITY_TOGGLE = ".tw-activity__toggle"


def open_activity_panel(screen):
    """Opens the workspace's activity panel with a real click on its header unless it is open
    already (a click on an open panel's header would close it; new messages open it by themselves)."""
    screen.seen(ACTIVITY_TOGGLE, timeout=60)
    if screen.app.execute("return document.querySelector(arguments[0]).getAttribute('aria-expanded');", ACTIVITY_TOGGLE) != "true":
        screen.click(ACTIVITY_TOGGLE)

# Lays a test page of the report app over the whole window in a frame with the id
# arguments[0], replacing an earlier one: arguments[1] is the page's address.
OPEN_FIXTURE_FRAME = """
const [id, url] = arguments;
document.getElementById(id)?.remove();
const frame = document.createElement("iframe");
frame.id = id;
frame.src = url;
frame.style.cssText = "position:fixed;inset:0;width:100vw;height:100vh;border:0;z-index:2147483647;background:#fff";
document.body.appendChild(frame);
return null;
"""


def enter_frame(app, frame_id, timeout=60.0):
    """Switches WebDriver into the frame with that id once it is in the page."""
    from harness import wait_until
    from webdriver import ELEMENT
    element = wait_until(lambda: app.find_all(f"//iframe[@id='{frame_id}']"), timeout=timeout)[0]
    app._request("POST", f"/session/{app.session_id}/frame", {"id": {ELEMENT: element}})


def open_fixture_frame(app, frame_id, url, timeout=60.0):
    """Opens a test page in a frame over the main page and switches into it."""
    app.switch_to_parent()
    app.execute(OPEN_FIXTURE_FRAME, frame_id, url)
    enter_frame(app, frame_id, timeout)
