"""The application menu in the real window: its accelerator and its entries.

The test build's event and menu trace (TARNWICK_TEST_TRACE_EVENTS) shows what
the shell hands to the page and which entry was chosen.
"""
import collections
import os
import struct
import subprocess
import sys
import unittest
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from harness import AppTestCase, wait_until  # noqa: E402
from keyboard import focus, press, window_ids  # noqa: E402
from webdriver import Session  # noqa: E402

ICON = os.path.join(os.path.dirname(__file__), "..", "..", "icons", "32x32.png")

# Update checks go to a closed port on this machine and fail there.
TRACE = {"TARNWICK_TEST_TRACE_EVENTS": "1", "https_proxy": "http://127.0.0.1:9"}


def png_rgba_pixels(path):
    """The (r, g, b, a) pixels of an 8-bit RGBA, non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    pos, chunks, idat = 8, {}, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        idat += body if kind == b"IDAT" else b""
        chunks.setdefault(kind, body)
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"])
    assert (depth, colour, interlace) == (8, 6, 0), "only 8-bit RGBA, non-interlaced"
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytes(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a, b, c = line[x - 4] if x >= 4 else 0, prev[x], prev[x - 4] if x >= 4 else 0
            predictor = (0, a, b, (a + b) // 2,
                         min((a, b, c), key=lambda v: (abs(a + b - c - v), (a, b, c).index(v))))[kind]
            line[x] = (line[x] + predictor) & 0xFF
        rows.append(bytes(line))
        prev = line
    flat = b"".join(rows)
    return [tuple(flat[i:i + 4]) for i in range(0, len(flat), 4)]


def window_rgb_pixels(window_id):
    """The (r, g, b) pixels of a window on screen, through ImageMagick's import."""
    ppm = subprocess.run(["import", "-window", window_id, "-depth", "8", "ppm:-"],
                         capture_output=True, check=True, timeout=20).stdout
    fields = ppm.split(maxsplit=4)
    assert fields[0] == b"P6" and fields[3] == b"255", fields[:4]
    body = fields[4]
    return [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]


class ApplicationMenu(AppTestCase):
    def start_focused(self, env=None):
        app = self.start(env=dict(TRACE, **(env or {})))
        self.assert_window_shown(app)
        ids = wait_until(lambda: window_ids("Tarnwick"))
        self.assertTrue(ids)
        focus(ids[0])
        return app

    def test_ctrl_comma_chooses_settings_which_asks_the_page_to_open_its_settings(self):
        app = self.start_focused()
        press("ctrl+comma")
        self.assertTrue(app.out.wait_for("[TEST] event open-settings null"), app.out.snapshot())
        press("ctrl+comma")
        self.assertTrue(wait_until(lambda: app.out.snapshot().count("[TEST] event open-settings null") == 2))
        app.interrupt()
        self.assertEqual(app.wait(), 0)

    def test_check_for_updates_from_the_menu_bar_announces_each_check(self):
        app = self.start_focused()
        # F10 opens "App"; its second shown entry is "Check for Updates...".
        for _ in range(2):
            press("F10")
            press("Down", "Down", "Return")
        started = "[TEST] event update-check-started null"
        self.assertTrue(app.out.wait_for("[TEST] menu check_for_updates"), app.out.snapshot())
        self.assertTrue(wait_until(lambda: app.out.snapshot().count(started) == 2, timeout=60), app.out.snapshot())
        # Each choice ran a check of its own, whose failure is its outcome.
        self.assertTrue(wait_until(lambda: sum(line.startswith("[TEST] event update-error ")
                                               for line in app.out.snapshot()) == 2, timeout=60), app.out.snapshot())
        events = [line for line in app.out.snapshot() if line.startswith("[TEST] event update-")]
        self.assertTrue(events[0].startswith("[TEST] event update-check-started"), events)
        self.assertFalse([line for line in events if "update-not-available" in line], events)
        app.interrupt()
        self.assertEqual(app.wait(), 0)

    def test_copy_keys_still_reach_the_page_and_are_no_menu_shortcuts(self):
        app = self.start_focused()
        press("ctrl+c", "ctrl+a", "ctrl+v")
        press("ctrl+comma")
        self.assertTrue(app.out.wait_for("[TEST] event open-settings null"))
        # The clipboard keys went to the page: the only menu choice is "Settings...".
        choices = [line for line in app.out.snapshot() if line.startswith("[TEST] menu ")]
        self.assertEqual(choices, ["[TEST] menu settings"])
        app.interrupt()
        self.assertEqual(app.wait(), 0)

    def test_ctrl_q_and_ctrl_shift_w_end_the_program_through_its_clean_up(self):
        for keys, entry in (("ctrl+q", "webshell-standard-quit"), ("ctrl+shift+w", "webshell-standard-close-window")):
            with self.subTest(keys=keys):
                app = self.start_focused()
                press(keys)
                self.assertEqual(app.wait(), 0)
                lines = app.out.snapshot()
                self.assertIn(f"[TEST] menu {entry}", lines)
                self.assertEqual(lines.count("[INFO] Python backend cleanup completed"), 1, lines)
                self.assertNotIn("[INFO] Received termination signal, cleaning up...", lines)

    def test_the_about_dialog_shows_the_application_icon(self):
        app = self.start_focused()
        # F10 opens "App"; its first entry is "About".
        press("F10")
        press("Down", "Return")
        about = wait_until(lambda: window_ids("About Tarnwick"))
        self.assertTrue(about, app.out.snapshot())
        opaque = [p[:3] for p in png_rgba_pixels(ICON) if p[3] == 255]
        colour, count = collections.Counter(opaque).most_common(1)[0]
        # GTK's missing-image placeholder has none of the icon's own colour.
        shown = wait_until(lambda: window_rgb_pixels(about[0]).count(colour) >= count // 2, timeout=60)
        self.assertTrue(shown, f"the dialog shows too few pixels of the icon's {colour}")
        app.interrupt()
        self.assertEqual(app.wait(), 0)


class SettingsInThePage(unittest.TestCase):
    """The accelerator's event as the page itself receives it, through the bridge."""

    def test_the_page_hears_open_settings_with_no_payload(self):
        with Session(env=TRACE) as app:
            app.wait_for_bridge()
            listening = app.execute_async("""
                const done = arguments[arguments.length - 1];
                window.__settingsEvents = [];
                __TARNWICK__.listen("open-settings", (e) => window.__settingsEvents.push(e.payload))
                    .then(() => done(true), (error) => done(String(error)));""")
            self.assertIs(listening, True)
            ids = wait_until(lambda: window_ids("Tarnwick"))
            self.assertTrue(ids)
            focus(ids[0])
            press("ctrl+comma")
            heard = wait_until(lambda: app.execute("return window.__settingsEvents"), timeout=60)
            self.assertEqual(heard, [None])


if __name__ == "__main__":
    unittest.main(verbosity=2)
