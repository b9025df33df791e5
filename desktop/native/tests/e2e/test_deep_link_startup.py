"""A start by link, and the scheme registration with the desktop at every start."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from deep_link_support import EVENT, START  # noqa: E402
from harness import EXE, AppTestCase, wait_until  # noqa: E402

CALLBACK = "tarnwick://oauth/callback?exchangeCode=5e6f7a8b9c0d"


class FreshDesktop(AppTestCase):
    """Each test gets data and configuration directories of its own (the world is shared by the file)."""

    def setUp(self):
        super().setUp()
        self.dirs = tempfile.TemporaryDirectory(dir=os.environ["TARNWICK_E2E_WORLD"])
        self.env = {"XDG_DATA_HOME": os.path.join(self.dirs.name, "data"),
                    "XDG_CONFIG_HOME": os.path.join(self.dirs.name, "config")}
        self.handler_entry = os.path.join(self.env["XDG_DATA_HOME"], "applications",
                                          os.path.basename(EXE) + "-handler.desktop")

    def tearDown(self):
        super().tearDown()
        self.dirs.cleanup()


class StartedByLink(AppTestCase):
    """What the page reads is tested through the bridge in test_deep_link_page.py."""

    def test_the_start_up_link_sends_no_event_and_its_code_is_never_printed(self):
        app = self.start([CALLBACK])
        self.assert_window_shown(app)
        # The page has booted and called the native side (it reads the keyring as it starts);
        # then everything the program printed until its end is looked at.
        self.assertTrue(wait_until(lambda: [entry for entry in app.out.snapshot() + app.err.snapshot()
                                            if "keychain_get: completed" in entry], START),
                        "the page never called the native side")
        app.interrupt()
        self.assertEqual(app.wait(START), 0)
        lines = app.out.snapshot() + app.err.snapshot()
        self.assertFalse([entry for entry in lines if entry.startswith(EVENT)], lines)
        self.assertFalse([entry for entry in lines if "5e6f7a8b9c0d" in entry], "the one-time code was printed")


class SchemeRegistration(FreshDesktop):
    def test_xdg_mime_names_our_handler_entry_after_start(self):
        app = self.start(env=self.env)
        self.assert_window_shown(app)
        query = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/tarnwick"], capture_output=True,
                               text=True, env={**os.environ, **self.env})
        self.assertEqual(query.stdout.strip(), os.path.basename(EXE) + "-handler.desktop")
        with open(self.handler_entry, encoding="utf-8") as entry:
            self.assertEqual(entry.read(),
                             "[Desktop Entry]\nType=Application\nName=Tarnwick\n"
                             f"Exec=\"{EXE}\" %u\nTerminal=false\nMimeType=x-scheme-handler/tarnwick\n"
                             "NoDisplay=true\n")
        app.interrupt()
        self.assertEqual(app.wait(START), 0)

    def test_an_entry_listing_other_types_gets_ours_in_front(self):
        path = self.handler_entry
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=Mine\nExec=/old/tarnwick %u\n"
                        "MimeType=x-scheme-handler/other;\n")
        app = self.start(env=self.env)
        self.assert_window_shown(app)
        with open(path, encoding="utf-8") as entry:
            text = entry.read()
        self.assertIn("MimeType=x-scheme-handler/tarnwick;x-scheme-handler/other;\n", text)
        self.assertIn(f"Exec=\"{EXE}\" %u\n", text)
        self.assertIn("Name=Mine\n", text)
        app.interrupt()
        self.assertEqual(app.wait(START), 0)

    def test_without_xdg_mime_the_program_does_not_start(self):
        with tempfile.TemporaryDirectory() as bin_dir:
            real = subprocess.run(["sh", "-c", "command -v update-desktop-database"], capture_output=True,
                                  text=True, check=True).stdout.strip()
            os.symlink(real, os.path.join(bin_dir, "update-desktop-database"))
            app = self.start(env={**self.env, "PATH": bin_dir})
            self.assertEqual(app.wait(START), 101)
            errors = "\n".join(app.err.snapshot())
            self.assertIn("xdg-mime", errors)
            self.assertIn("tarnwick", errors)


if __name__ == "__main__":
    unittest.main(verbosity=2)
