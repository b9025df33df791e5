"""The folders the page's file commands may use, on a desktop where
xdg-user-dirs turned folders off: such a folder is written as the home
directory itself, and must grant nothing. Revealing a file in the file
manager follows the same scope."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from webdriver import Session  # noqa: E402

USER_DIRS = 'XDG_DESKTOP_DIR="$HOME/"\nXDG_DOWNLOAD_DIR="$HOME"\nXDG_DOCUMENTS_DIR="$HOME/Documents"\n'


class PageScopes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = os.environ["HOME"]
        os.makedirs(os.environ["XDG_CONFIG_HOME"], exist_ok=True)
        with open(os.path.join(os.environ["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as out:
            out.write(USER_DIRS)
        cls.documents = os.path.join(cls.home, "Documents")
        os.makedirs(cls.documents, exist_ok=True)
        cls.bashrc = os.path.join(cls.home, ".bashrc")
        with open(cls.bashrc, "w") as out:
            out.write("# the user's shell set-up\n")
        cls.note = os.path.join(cls.documents, "note.txt")
        with open(cls.note, "w") as out:
            out.write("kept\n")
        # The test world's HOME lies below /tmp; the temporary folder of the
        # scope must not be what admits it.
        temp = os.path.join(os.environ["TARNWICK_E2E_WORLD"], "tmp")
        os.makedirs(temp, exist_ok=True)
        cls.app = Session(env={"TMPDIR": temp})
        cls.app.wait_for_bridge()

    @classmethod
    def tearDownClass(cls):
        cls.app.close()

    def refused(self, path):
        return f"The path {path} is outside the folders Tarnwick may use"

    def test_a_folder_set_to_home_grants_nothing_in_home(self):
        self.assertEqual(self.app.invoke_error("plugin:fs|read_text_file", {"path": self.bashrc}),
                         self.refused(self.bashrc))
        profile = os.path.join(self.home, ".profile")
        self.assertEqual(self.app.invoke_error("plugin:fs|write_text_file", {"path": profile, "contents": "x"}),
                         self.refused(profile))
        self.assertFalse(os.path.exists(profile))
        # A folder that is set to a folder of its own still works.
        self.assertEqual(self.app.invoke("plugin:fs|read_text_file", {"path": self.note}), "kept\n")

    def test_revealing_follows_the_scope_and_hides_what_exists_outside(self):
        missing_outside = os.path.join(self.home, "no-such-file")
        for path in [self.bashrc, missing_outside, "/etc/hostname", "relative.txt"]:
            with self.subTest(path=path):
                self.assertEqual(self.app.invoke_error("plugin:opener|reveal_item_in_dir", {"path": path}),
                                 self.refused(path))
        missing_inside = os.path.join(self.documents, "missing.txt")
        self.assertEqual(self.app.invoke_error("plugin:opener|reveal_item_in_dir", {"path": missing_inside}),
                         f"Failed to reveal {missing_inside} in the file manager: the file does not exist")
        # Inside the scope the call goes on to the file manager, which this session does not have.
        error = self.app.invoke_error("plugin:opener|reveal_item_in_dir", {"path": self.note})
        self.assertTrue(error.startswith(f"Failed to reveal {self.note} in the file manager: "), error)
        self.assertNotIn("does not exist", error)


if __name__ == "__main__":
    unittest.main(verbosity=2)
