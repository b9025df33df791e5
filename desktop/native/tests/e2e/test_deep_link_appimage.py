"""An application image installs its desktop entry and icons, and only when the entry's text changed."""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import AppTestCase  # noqa: E402

ICONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "icons")
INTEGRATION = "[TEST] desktop integration: "
SOURCE_ENTRY = ("[Desktop Entry]\nType=Application\nName=Tarnwick\nExec=AppRun %U\nIcon=tarnwick\n"
                "Categories=Development;\nNoDisplay=true\nActions=new;\n\n"
                "[Desktop Action new]\nName=New Window\nExec=AppRun --new-window\n")


class ApplicationImage(AppTestCase):
    def setUp(self):
        super().setUp()
        world = os.environ["TARNWICK_E2E_WORLD"]
        self.data = os.environ["XDG_DATA_HOME"]
        self.appdir = os.path.join(world, "appdir")
        os.makedirs(self.appdir)
        with open(os.path.join(self.appdir, "tarnwick.desktop"), "w", encoding="utf-8") as entry:
            entry.write(SOURCE_ENTRY)
        self.icons = {}
        for size, name in (("32x32", "32x32.png"), ("128x128", "128x128.png"), ("256x256", "128x128@2x.png")):
            target = os.path.join(self.appdir, "usr/share/icons/hicolor", size, "apps")
            os.makedirs(target)
            shutil.copy(os.path.join(ICONS, name), os.path.join(target, "tarnwick.png"))
            self.icons[os.path.join(self.data, "icons/hicolor", size, "apps/tarnwick.png")] = os.path.join(
                target, "tarnwick.png")
        self.entry = os.path.join(self.data, "applications/tarnwick.desktop")

    def run_image(self, image):
        app = self.start(env={"APPIMAGE": image, "APPDIR": self.appdir})
        line = app.out.wait_for(INTEGRATION)
        app.interrupt()
        self.assertEqual(app.wait(), 0)
        return line[len(INTEGRATION):] if line else None

    def mtimes(self):
        return {path: os.stat(path).st_mtime_ns for path in [self.entry, *self.icons]}

    def test_first_run_installs_a_second_writes_nothing_a_changed_text_rewrites(self):
        image = os.path.join(os.environ["TARNWICK_E2E_WORLD"], "Apps", "Tarnwick.AppImage")
        self.assertEqual(self.run_image(image), "installed")
        with open(self.entry, encoding="utf-8") as entry:
            self.assertEqual(entry.read(),
                             "[Desktop Entry]\nType=Application\nName=Tarnwick\n"
                             f"Exec=\"{image}\" %U\nIcon=tarnwick\nCategories=Development;\nActions=new;\n\n"
                             f"[Desktop Action new]\nName=New Window\nExec=\"{image}\" --new-window\n")
        for installed, source in self.icons.items():
            with open(installed, "rb") as copy, open(source, "rb") as original:
                self.assertEqual(copy.read(), original.read(), installed)
        self.assertTrue(os.path.exists(os.path.join(self.data, "applications/mimeinfo.cache")))
        self.assertTrue(os.path.exists(os.path.join(self.data, "icons/hicolor/icon-theme.cache")))
        # The deep-link handler entry also starts the image.
        with open(os.path.join(self.data, "applications", os.path.basename(os.environ["TARNWICK_EXE"]) +
                               "-handler.desktop"), encoding="utf-8") as handler:
            self.assertIn(f"Exec=\"{image}\" %u\n", handler.read())

        before = self.mtimes()
        self.assertEqual(self.run_image(image), "unchanged")
        self.assertEqual(self.mtimes(), before)

        moved = os.path.join(os.environ["TARNWICK_E2E_WORLD"], "Moved", "Tarnwick.AppImage")
        self.assertEqual(self.run_image(moved), "installed")
        with open(self.entry, encoding="utf-8") as entry:
            self.assertIn(f"Exec=\"{moved}\" %U\n", entry.read())
        after = self.mtimes()
        self.assertTrue(all(after[path] > before[path] for path in before), (before, after))


if __name__ == "__main__":
    unittest.main(verbosity=2)
