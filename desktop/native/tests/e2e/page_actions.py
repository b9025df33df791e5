"""Scripts that act on the page as a user would, for WebDriver's execute."""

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

# Opens the workspace's activity panel unless it is open already (a click on an
# open panel's header would close it; new messages open it by themselves).
OPEN_ACTIVITY_PANEL = """
const header = [...document.querySelectorAll('button')].find((b) => b.textContent.startsWith('Activity'));
if (header && header.getAttribute('aria-expanded') !== 'true') header.click();
"""
