"""The command bridge in the real window: the core's commands, the exact
refusal texts, the facility commands the page uses, and event delivery."""
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import wait_until  # noqa: E402
from webdriver import Session, WebDriverError  # noqa: E402

LISTEN_AND_COLLECT = """
const [event, count, done] = arguments;
const seen = window.__bridgeSeen = [];
__TARNWICK__.listen(event, (e) => {
    seen.push(e.payload.seq);
    if (seen.length === count) done({ok: true, seen, name: e.event});
}).then((unlisten) => {
    window.__bridgeTestUnlisten = unlisten;
    return __TARNWICK__.invoke("__test_emit_events", {event, count});
}).catch((error) => done({ok: false, error}));
"""


class BridgeCommands(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.app = Session()
        cls.app.wait_for_bridge()

    @classmethod
    def tearDownClass(cls):
        cls.app.close()

    def test_inline_core_commands_answer_as_specified(self):
        self.assertEqual(self.app.invoke("get_app_version"), "1.2.20")
        self.assertEqual(self.app.invoke("close_tab_command"), "Tab closed!")
        self.assertEqual(self.app.invoke("close_tab_command", {"unused": "x"}), "Tab closed!")
        self.assertIsNone(self.app.invoke("show_main_window"))
        self.assertEqual(self.app.invoke("plugin:app|version"), "1.2.20")

    def test_deep_link_get_current_reaches_the_deep_link_facility(self):
        # Started without a link: nothing to report.
        self.assertIsNone(self.app.invoke("plugin:deep-link|get_current"))
        self.assertEqual(self.app.invoke_error("plugin:deep-link|register"),
                         "Command plugin:deep-link|register not allowed by ACL")

    def test_log_to_native_chooses_the_stream_by_exact_level(self):
        cases = [("WARN", "warned", True), ("ERROR", "failed", True), ("warn", "lower", False),
                 ("WARNING", "longer", False), ("INFO", "", False)]
        for level, message, to_stderr in cases:
            with self.subTest(level=level):
                stamp = f"2026-01-01T00:00:00Z-{level}"
                self.assertIsNone(self.app.invoke("log_to_native",
                                                  {"level": level, "message": message, "timestamp": stamp}))
                expected = f"[{level}] [{stamp}] [FRONTEND] [{level}] {message}"
                line = self.app.wait_for_line(f"[{stamp}]", errors=to_stderr)
                self.assertEqual(line, expected)
                other = self.app.error_lines() if not to_stderr else self.app.lines()
                self.assertFalse([text for text in other if f"[{stamp}]" in text])

    def test_argument_errors_have_the_exact_texts_and_print_nothing(self):
        self.assertEqual(
            self.app.invoke_error("log_to_native", {"level": "INFO", "message": "m"}),
            "invalid args `timestamp` for command `log_to_native`: "
            "command log_to_native missing required key timestamp")
        error = self.app.invoke_error("log_to_native", {"level": 3, "timestamp": "never-printed"})
        self.assertTrue(error.startswith("invalid args `level` for command `log_to_native`: "), error)
        self.assertNotIn("message", error)
        self.assertEqual(self.app.invoke_error("plugin:fs|read_text_file", {}),
                         "invalid args `path` for command `plugin:fs|read_text_file`: "
                         "command plugin:fs|read_text_file missing required key path")
        self.assertFalse([line for line in self.app.lines() + self.app.error_lines() if "never-printed" in line])

    def test_a_bytes_payload_is_not_an_object_of_named_arguments(self):
        error = self.app.execute_async("""
            const done = arguments[0];
            __TARNWICK__.invoke("log_to_native", new Uint8Array([1, 2, 3])).then(done, done);""")
        self.assertEqual(error, "invalid args `level` for command `log_to_native`: "
                                "command log_to_native expected a value for key level but the IPC call used a "
                                "bytes payload")

    def test_unknown_names_are_not_found_exactly_as_sent(self):
        for name in ["Get_App_Version", "getAppVersion", "get_app_version ", "no_such_command", "x", ""]:
            with self.subTest(name=name):
                self.assertEqual(self.app.invoke_error(name), f"Command {name} not found")

    def test_ungranted_facility_commands_are_refused_by_the_tables(self):
        for name in ["plugin:window|set_title", "plugin:window|hide", "plugin:shell|spawn", "plugin:shell|open",
                     "plugin:log|log", "plugin:fs|remove", "plugin:fs|rename", "plugin:opener|open_path",
                     "plugin:app|app_hide", "plugin:Window|close", "plugin:nothing|at_all", "plugin:malformed"]:
            with self.subTest(name=name):
                self.assertEqual(self.app.invoke_error(name), f"Command {name} not allowed by ACL")

    def test_granted_commands_without_an_implementation_say_so(self):
        for name in ["plugin:menu|new", "plugin:path|join", "plugin:window|title", "plugin:updater|check"]:
            with self.subTest(name=name):
                self.assertEqual(self.app.invoke_error(name), f"Command {name} is not available on this platform")

    def test_fs_reads_and_writes_text_within_the_scope_only(self):
        folder = tempfile.mkdtemp(prefix="bridge-fs.")
        target = os.path.join(folder, "notes.txt")
        text = "line one\nzweite Zeile \u00e4\u00f6\u00fc\n"
        self.assertIsNone(self.app.invoke("plugin:fs|write_text_file", {"path": target, "contents": text}))
        with open(target, encoding="utf-8") as written:
            self.assertEqual(written.read(), text)
        self.assertEqual(self.app.invoke("plugin:fs|read_text_file", {"path": target}), text)

        os.symlink("/etc/hostname", os.path.join(folder, "link"))
        refused = ["/etc/hostname", os.path.join(folder, "../../etc/hostname"), os.path.join(folder, "link"),
                   "relative.txt"]
        for path in refused:
            with self.subTest(path=path):
                self.assertEqual(self.app.invoke_error("plugin:fs|read_text_file", {"path": path}),
                                 f"The path {path} is outside the folders Tarnwick may use")
        self.assertEqual(
            self.app.invoke_error("plugin:fs|write_text_file", {"path": "/etc/tarnwick-test", "contents": "x"}),
            "The path /etc/tarnwick-test is outside the folders Tarnwick may use")
        self.assertFalse(os.path.exists("/etc/tarnwick-test"))
        missing = os.path.join(folder, "missing.txt")
        self.assertEqual(self.app.invoke_error("plugin:fs|read_text_file", {"path": missing}),
                         f"Failed to read {missing}: No such file or directory")

    def test_opener_refuses_urls_outside_its_scopes(self):
        # "https:/..//a.t/" has no text form once parsed; it once ended the program.
        for url in ["file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "app://localhost/index.html",
                    "https:/..//a.t/", "https://a%0a.example.test/"]:
            with self.subTest(url=url):
                self.assertEqual(self.app.invoke_error("plugin:opener|open_url", {"url": url}),
                                 f"The URL {url} is not allowed to be opened")

    def test_events_arrive_in_order_and_stop_after_unlisten(self):
        count = 10000
        result = self.app.execute_async(LISTEN_AND_COLLECT, "bridge-test-burst", count)
        self.assertTrue(result["ok"], result)
        self.assertEqual(result["name"], "bridge-test-burst")
        self.assertEqual(result["seen"], list(range(count)))

        # The first handler goes; a second one for the same event still gets every event.
        after = self.app.execute_async("""
            const done = arguments[0];
            let second = 0;
            window.__bridgeTestUnlisten()
                .then(() => __TARNWICK__.listen("bridge-test-burst", () => { second += 1; }))
                .then(() => __TARNWICK__.invoke("__test_emit_events", {event: "bridge-test-burst", count: 50}))
                .then(() => setTimeout(() => done({first: window.__bridgeSeen.length, second}), 500));
            """)
        self.assertEqual(after, {"first": count, "second": 50})

    def test_event_names_are_checked(self):
        error = self.app.execute_async("""
            const done = arguments[0];
            __TARNWICK__.listen("bad name!", () => {}).then(() => done("listened"), (e) => done(e));
        """)
        self.assertEqual(error, "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.")

    def test_a_late_answer_outlives_the_engines_idle_script_context(self):
        # The engine drops the script context its messages arrive in after ten idle seconds and
        # makes a new one for the next message; an answer given after that, and the release of the
        # new context ten seconds later, must leave the window working.
        # The engine's own idle time is what is tested, so these waits are times; each is a
        # lower bound (a busy machine only lengthens the idle spell).
        idle = 11.0
        self.app.execute("window.__lateAnswer = null;"
                         "__TARNWICK__.invoke('__test_answer_after', {ms: %d})"
                         ".then((v) => { window.__lateAnswer = v; });" % int(idle * 1000 + 2000))
        time.sleep(idle)
        self.assertEqual(self.app.invoke("get_app_version"), "1.2.20")
        wait_until(lambda: self.app.execute("return window.__lateAnswer;") is not None, 60.0, 0.2)
        self.assertEqual(self.app.execute("return window.__lateAnswer;"), int(idle * 1000 + 2000))
        time.sleep(idle)
        self.assertEqual(self.app.invoke("get_app_version"), "1.2.20")

    def test_a_reloaded_page_gets_a_working_bridge(self):
        self.app.reload()
        self.assertEqual(self.app.invoke("get_app_version"), "1.2.20")


class WindowClose(unittest.TestCase):
    def test_window_close_answers_then_closes_the_window(self):
        with Session() as app:
            app.wait_for_bridge()
            try:
                self.assertIsNone(app.invoke("plugin:window|close"))
            except WebDriverError:
                pass  # the window went before the driver collected the answer
            self.assertIsNotNone(app.wait_for_line("[INFO] Python backend cleanup completed", timeout=60))
            self.assertTrue(app.wait_for_exit(), "closing the only window ends the program")


if __name__ == "__main__":
    unittest.main(verbosity=2)
