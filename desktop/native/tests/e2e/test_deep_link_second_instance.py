"""A second launch hands its link to the running instance over the session bus."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from deep_link_support import (EVENT, RAISED, START, fingerprint, focus_root_window,  # noqa: E402
                               focused_window_name)
from harness import AppTestCase, mapped_windows, wait_until  # noqa: E402

CALLBACK = "tarnwick://oauth/callback?exchangeCode=b3f1c9d2e4a5&state=xyz"


class SecondInstance(AppTestCase):
    def start_first(self):
        first = self.start()
        self.assert_window_shown(first)
        return first

    def launch_second(self, *args):
        second = self.start(args)
        self.assertEqual(second.wait(START), 0)
        self.assertEqual(second.out.snapshot(), [], "the second launch starts nothing of its own")
        return second

    def test_the_link_reaches_the_pages_then_the_window_comes_to_the_front(self):
        first = self.start_first()
        focus_root_window()
        self.assertNotEqual(focused_window_name(), "Tarnwick")
        self.launch_second(CALLBACK)

        expected = EVENT + fingerprint(CALLBACK)
        self.assertTrue(first.out.wait_for(RAISED, timeout=START), first.out.snapshot())
        lines = first.out.snapshot()
        self.assertIn(expected, lines)
        self.assertLess(lines.index(expected), lines.index(RAISED), "\"deep-link\" goes out before the window is raised")
        self.assertEqual(focused_window_name(), "Tarnwick")
        self.assertEqual(len(mapped_windows("Tarnwick")), 1)
        # The one-time code never shows in the first instance's output.
        self.assertFalse([line for line in lines + first.err.snapshot() if "b3f1c9d2e4a5" in line])
        self.assertIsNone(first.proc.poll())
        first.interrupt()
        self.assertEqual(first.wait(START), 0)

    def test_a_scheme_in_capitals_is_delivered_in_lower_case(self):
        first = self.start_first()
        self.launch_second("TARNWICK://oauth/callback?exchangeCode=Abc123")
        expected = EVENT + fingerprint("tarnwick://oauth/callback?exchangeCode=Abc123")
        self.assertTrue(first.out.wait_for(expected, timeout=START), first.out.snapshot())

    def test_other_argument_lists_deliver_nothing_but_still_raise_the_window(self):
        first = self.start_first()
        # "tarnwick:/..//x" parses but has no text form; it once brought the running instance down.
        cases = [(), (CALLBACK, CALLBACK), ("https://example.com/oauth/callback?exchangeCode=1",), ("not a url",),
                 ("tarnwick:/..//x",)]
        for number, args in enumerate(cases, start=1):
            with self.subTest(args=args):
                focus_root_window()
                self.launch_second(*args)
                self.assertTrue(wait_until(lambda: first.out.snapshot().count(RAISED) == number, timeout=START),
                                first.out.snapshot())
                self.assertTrue(wait_until(lambda: focused_window_name() == "Tarnwick", timeout=START))
        self.assertFalse([line for line in first.out.snapshot() if line.startswith(EVENT)])
        self.assertIsNone(first.proc.poll())

    def test_later_links_replace_each_other_in_order(self):
        first = self.start_first()
        links = [f"tarnwick://oauth/callback?exchangeCode={n}" for n in range(3)]
        for link in links:
            self.launch_second(link)
        self.assertTrue(wait_until(lambda: first.out.snapshot().count(RAISED) == 3, timeout=START), first.out.snapshot())
        events = [line for line in first.out.snapshot() if line.startswith(EVENT)]
        self.assertEqual(events, [EVENT + fingerprint(link) for link in links])


if __name__ == "__main__":
    unittest.main(verbosity=2)
