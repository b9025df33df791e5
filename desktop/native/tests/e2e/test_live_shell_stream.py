"""The live shell's transcript under a long stream, in the real window with a real mongosh
child of the local backend stand-in: every line arrives in order, the transcript scrolls
inside the window and its virtual list paints only the rows near the view, the view follows
the newest line, scrolling up stops following until "Scroll to bottom", and the header's
"Shell help" opens its popover; a 20,000-line stream is read in a worker and reaches the
transcript once a frame at most, and closing the tab ends its session. One signed-in window; the tests run in their numbered order."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from backend_world import process_alive  # noqa: E402
from bench_shell_stream import timed_stream  # noqa: E402
from harness import wait_for_view, wait_until  # noqa: E402
from mongosh_world import PlacedShellWorldCase, place_launcher, remove_placed, seed_orders  # noqa: E402
from plumbing_world import control, page  # noqa: E402
from screen import ON_SCREEN, Screen  # noqa: E402
from signed_in_world import open_shared_world  # noqa: E402

EMAIL = "stream@example.com"
PASSWORD = "live stream pass"
# mongosh's start (node loading the whole shell) on a busy machine
SHELL_WAIT = 180.0
STREAM_WAIT = 240.0
STREAMED = 3000
# the rows a window of this size shows, and the rows the virtual list keeps beyond them (20 on each
# side while the reader scrolls)
MOST_PAINTED_ROWS = 150
COMPOSER_XPATH = '//textarea[@aria-label="MongoDB shell command"]'
COMPOSER = 'textarea[aria-label="MongoDB shell command"]'
TRANSCRIPT = '[data-testid="live-shell-transcript"]'
HELP = '[role="dialog"][aria-label="Shell help"]'
LONG_STREAM = 20000
# The page's longest frame while the long stream arrives is printed, and the benchmark sets it
# beside its floor; it is not held to a limit here. A machine busy beyond its cores stretches every
# frame, a bare WebSocket page's too (at a load of 25 on 8 cores the floor's longest frame was 47 to
# 70 ms, and at a load of 36 ours reached 1,463 ms with five transcript writes in all), so the flow
# catches the faults that lengthen frames by what they are: the stream read on the page's thread,
# or the transcript written once a message. A page that never gives a frame back ends the stream's
# wait unfinished.
# Counts the writes of the tab's transcript while the stream arrives (one a drawn frame at most).
COUNT_WRITES = """
const S = t.stores.useTerminalOutputStore;
window.__transcriptWrites = 0;
window.__stopCounting?.();
window.__stopCounting = S.subscribe((state, previous) => {
  if (state.terminalOutput[arguments[0]] !== previous.terminalOutput[arguments[0]]) window.__transcriptWrites += 1;
});
"""
STOP_COUNTING = "window.__stopCounting(); return window.__transcriptWrites;"

OPEN_LIVE_TAB = """
t.stores.useTabsStore.getState().addTab({type: 'realtime-shell', title: 'shell: Sample / shop',
  connectionId: arguments[0], database: 'shop', collection: 'tickets'});
"""

# What the window and the transcript store hold for the active live shell tab (seen: the rows'
# texts inside the transcript's view).
STATE = ON_SCREEN + """
const t = window.__tarnwickTest;
const tabId = t.stores.useTabsStore.getState().activeTabId;
const transcript = document.querySelector('[data-testid="live-shell-transcript"]');
const box = transcript ? transcript.getBoundingClientRect() : null;
const rows = transcript ? [...transcript.querySelectorAll('[data-line-type]')] : [];
const text = (row) => (row.lastElementChild ? row.lastElementChild.textContent : '');
const inView = rows.map((row) => [row, row.getBoundingClientRect()])
  .filter(([, r]) => r.height > 0 && r.bottom > box.top && r.top < box.bottom)
  .sort((a, b) => a[1].top - b[1].top);
const seen = inView.map(([row]) => text(row));
// rows in view whose box does not start where the one above it ends: overlapping or apart
const misplaced = inView.slice(1).filter(([, r], i) => Math.abs(r.top - inView[i][1].bottom) > 1).map(([row]) => text(row));
return {
  status: seenText(document.querySelector('[data-testid="live-shell-status"]')).trim() || null,
  stored: (t.stores.useTerminalOutputStore.getState().terminalOutput[tabId] || []).map((line) => [line.type, line.content]),
  painted: rows.length,
  seen,
  misplaced,
  transcript: box ? {top: box.top, bottom: box.bottom, clientHeight: transcript.clientHeight,
                     scrollHeight: transcript.scrollHeight, scrollTop: transcript.scrollTop} : null,
  windowHeight: window.innerHeight,
  scrollToBottom: !__seen(document.querySelector('button[aria-label="Scroll to bottom"]') || document.createElement('i')).problem,
};
"""




def print_lines(prefix, count):
    """One mongosh print of count lines "{prefix} 0" to "{prefix} {count - 1}"."""
    return f"print(Array.from({{length: {count}}}, (_, i) => '{prefix} ' + i).join('\\n'))"


WRAPPED = " wraps" * 60


def mixed_line(n):
    """Line n of the mixed stream: every seventh line is long enough to wrap over several rows."""
    return f"line {n}" + (WRAPPED if n % 7 == 0 else "")


def print_mixed_lines(count):
    """One mongosh print of mixed_line(0) to mixed_line(count - 1)."""
    return (f"print(Array.from({{length: {count}}}, (_, i) => 'line ' + i + (i % 7 ? '' : ' wraps'.repeat(60)))"
            ".join('\\n'))")


class LiveShellStream(PlacedShellWorldCase, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        place_launcher()
        try:
            cls.world = open_shared_world(EMAIL, PASSWORD, seed=seed_orders(20))
        except BaseException:
            remove_placed()
            raise
        cls.app = cls.world.app
        cls.screen = Screen(cls.app)
        page(cls.app, OPEN_LIVE_TAB, cls.world.connection_id)

    def state(self, predicate, what, timeout=60.0):
        return wait_for_view(self, self.app, STATE, predicate, what, timeout)

    def send(self, command):
        """Types the command into the composer with real keys and sends it with Return."""
        self.screen.click_into(COMPOSER, timeout=60)
        self.screen.keys("ctrl+a", "BackSpace")
        self.screen.type_text(command, delay_ms=20)
        self.screen.wait_value(COMPOSER, command)
        self.screen.keys("Return")

    def test_1_a_long_stream_arrives_in_order_in_a_transcript_that_stays_in_the_window(self):
        self.state(lambda s: s["status"] == "Connected", "the live shell did not connect", SHELL_WAIT)
        self.send("print('shell ready')")
        self.state(lambda s: ["stdout", "shell ready"] in s["stored"], "the shell never answered", SHELL_WAIT)

        # rows of one line and of several: a row element takes the next line's text as the
        # stream moves past, and must take that line's height too
        self.send(print_mixed_lines(STREAMED))
        last = mixed_line(STREAMED - 1)
        done = self.state(lambda s: s["stored"] and s["stored"][-1] == ["stdout", last], "the stream did not end",
                          STREAM_WAIT)
        # the store keeps a tab's newest lines (800 to 1000 of them): those must be the stream's
        # own newest lines, each once and in order
        streamed = [content for kind, content in done["stored"] if content.startswith("line ")]
        self.assertTrue(800 <= len(streamed) <= 1000, len(streamed))
        first = STREAMED - len(streamed)
        self.assertEqual(streamed, [mixed_line(n) for n in range(first, STREAMED)])

        view = self.state(lambda s: last in s["seen"], "the newest line is not in view")
        # what the view shows is the newest lines, in order, each row right under the one above
        self.assertEqual(view["seen"], [mixed_line(n) for n in range(STREAMED - len(view["seen"]), STREAMED)])
        self.assertEqual(view["misplaced"], [])
        box = view["transcript"]
        self.assertLessEqual(box["bottom"], view["windowHeight"], box)
        self.assertGreater(box["scrollHeight"], box["clientHeight"], box)
        self.assertLessEqual(view["painted"], MOST_PAINTED_ROWS, "the virtual list painted rows far out of view")
        self.assertFalse(view["scrollToBottom"])

    def test_2_scrolling_up_stops_following_until_scroll_to_bottom(self):
        # the wheel turned up over the transcript, as a person reads back
        self.screen.wheel(TRANSCRIPT, "up", 40)
        reading = self.state(lambda s: s["scrollToBottom"], "scrolling up showed no Scroll to bottom")
        read = reading["seen"][len(reading["seen"]) // 2]
        # the store holds 800 to 1000 lines after the first stream, so these push its oldest out:
        # the line the reader reads stays in view all the same
        self.send(print_lines("more", 400))
        away = self.state(lambda s: s["stored"][-1] == ["stdout", "more 399"], "the second stream did not end",
                          STREAM_WAIT)
        self.assertNotIn("more 399", away["seen"])
        self.assertIn(read, away["seen"])
        self.assertTrue(away["scrollToBottom"])

        self.screen.press("Scroll to bottom")
        back = self.state(lambda s: "more 399" in s["seen"] and not s["scrollToBottom"],
                          "Scroll to bottom did not bring the newest line into view")
        self.assertLessEqual(back["painted"], MOST_PAINTED_ROWS)

    def live_pids(self):
        port = page(self.app, "return t.mongoServiceClient.cachedPort();")
        return control(port, "GET", "/__test/shell/pids")["live"]

    def test_3_shell_help_opens_its_popover(self):
        self.screen.press("Shell help")
        popover = self.screen.seen(HELP, timeout=60)
        box = popover["box"]
        inner = self.app.execute("return [innerWidth, innerHeight];")
        self.assertTrue(box["top"] >= 0 and box["top"] + box["height"] <= inner[1] and box["left"] + box["width"] <= inner[0],
                        f"the popover runs out of the window: {box}")
        shown = {"text": self.screen.screen_text(HELP)}
        for text in ("Working in the live shell", "Commands share variables until you open a new session.", "Send command",
                     "Add a line", "Command history", "Clear displayed output", "MongoDB shell documentation",
                     "Clearing output keeps session variables. Turning Real-time Shell off and on starts a fresh session."):
            self.assertIn(text, shown["text"])
        self.screen.seen(f"{HELP} a", "MongoDB shell documentation")
        folder = os.environ.get("TARNWICK_E2E_SCREENSHOTS", os.path.join(tempfile.gettempdir(), "tarnwick-e2e-screenshots"))
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "live-shell-help.png")
        self.app.screenshot(path)
        print(f"[MEASURED] screenshot: {path}")

    def test_4_a_long_stream_is_read_in_a_worker_and_written_once_a_frame_and_closing_the_tab_ends_it(self):
        tab = page(self.app, "return t.stores.useTabsStore.getState().activeTabId;")
        # read on the page's thread, the stream's messages hold the page's frames back
        self.assertEqual(page(self.app, "return t.websocketService.shellThread(arguments[0]);", tab), "worker")
        page(self.app, COUNT_WRITES, tab)
        streamed = timed_stream(self.app, COMPOSER_XPATH, LONG_STREAM, STREAM_WAIT, prefix="long", send=self.send)
        writes = page(self.app, STOP_COUNTING)
        self.assertFalse(streamed.get("timedOut"), streamed)
        print(f"[MEASURED] {LONG_STREAM} lines in {streamed['total']:.0f} ms: longest frame {streamed['longest']:.1f} ms, "
              f"{streamed['over50']} of {streamed['frames']} frames over 50 ms, {writes} transcript writes "
              f"(load {os.getloadavg()[0]:.1f})")
        # the sent command's own line, then the stream a frame at a time
        self.assertLessEqual(writes, streamed["frames"] + 2, streamed)
        self.assertLessEqual(streamed["rowsInDom"], MOST_PAINTED_ROWS, streamed)

        sessions = self.live_pids()
        self.assertEqual(len(sessions), 1, sessions)
        page(self.app, "t.stores.useTabsStore.getState().removeTab(arguments[0]);", tab)
        self.assertTrue(wait_until(lambda: self.live_pids() == [] and not any(map(process_alive, sessions)), 60.0, 0.2),
                        f"the closed tab's mongosh lives on: {self.live_pids()}")
        self.assertIsNone(page(self.app, "return t.websocketService.shellThread(arguments[0]);", tab))


if __name__ == "__main__":
    unittest.main(verbosity=2)
