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

# Clicks the button whose text is arguments[0]; false when there is none.
CLICK_BUTTON = """
const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0]);
if (!button) return false;
button.click();
return true;
"""

# Types into the fields with the given labels as a user would (React hears the
# input events) and submits the form of the last one: arguments[0] is a list
# of [label, value] pairs.
FILL_AND_SUBMIT = """
const fields = arguments[0];
let input = null;
for (const [label, value] of fields) {
  input = [...document.querySelectorAll('input')].find(
    (i) => i.labels && [...i.labels].some((l) => l.textContent === label));
  if (!input) return 'no field ' + label;
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
  input.dispatchEvent(new Event('input', {bubbles: true}));
}
input.form.requestSubmit();
return true;
"""

# Sets `select` to `value` as a user's choice reports it (React reads the change event).
_SET_SELECT = """
if (!select) return false;
Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, value);
select.dispatchEvent(new Event('change', {bubbles: true}));
return true;
"""
# Chooses the collection tab's result view ("json", "tree", "table") in its View mode select.
CHOOSE_VIEW = """
const select = document.querySelector('[data-testid="collection-view"] select[aria-label="View mode"]');
const value = arguments[0];
""" + _SET_SELECT
# arguments[0]: the select's selector; arguments[1]: the value to choose.
SELECT_OPTION = """
const select = document.querySelector(arguments[0]);
const value = arguments[1];
""" + _SET_SELECT

# Opens the workspace's activity panel unless it is open already (a click on an
# open panel's header would close it; new messages open it by themselves).
OPEN_ACTIVITY_PANEL = """
const header = [...document.querySelectorAll('button')].find((b) => b.textContent.startsWith('Activity'));
if (header && header.getAttribute('aria-expanded') !== 'true') header.click();
"""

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
