/*
 * Runs the AppImage installation on a temporary image tree and data directory, then checks the
 * returned outcome together with the files left behind. The fixture lays out a source entry and
 * icons before each test and supplies an environment that points APPIMAGE and APPDIR at them. The
 * tests go through repeated starts, the choice of data directory, the choice of source entry and
 * two failures. The two cache files serve as witnesses: they are there only if a refresh ran.
 */
#include "desktop_integration/desktop_integration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "deep_link/temp_world.h"

namespace tarnwick_desktop_lib::desktop_integration {
namespace {

namespace fs = std::filesystem;
using tarnwick_test::read_file;
using tarnwick_test::TempWorld;
using tarnwick_test::write_file;

// Both the AppRun command and the NoDisplay key have to be gone from the installed entry, so a
// plain copy of this text would fail the first test.
constexpr const char* kSourceEntry =
    "[Desktop Entry]\nType=Application\nName=Tarnwick\nExec=AppRun %U\nIcon=tarnwick\nNoDisplay=true\n";

// The members build on each other: world must stay declared first, since appdir and data are
// initialised from its root. The data path equals the XDG_DATA_HOME of the world's environment. It
// is not created here, so a test can take its absence as proof that nothing was installed.
class AppimageIntegration : public ::testing::Test {
protected:
    TempWorld world;
    fs::path appdir = world.root() / "appdir";
    fs::path data = world.root() / "data";

    // Two of the icon files are to be copied, the 48x48 PNG and the scalable SVG. The .ico file
    // and the PNG in a deeper directory are there to be left out.
    void SetUp() override {
        write_file(appdir / "tarnwick.desktop", kSourceEntry);
        write_file(appdir / "usr/share/icons/hicolor/48x48/apps/tarnwick.png", "png");
        write_file(appdir / "usr/share/icons/hicolor/scalable/apps/tarnwick.svg", "<svg/>");
        write_file(appdir / "usr/share/icons/hicolor/48x48/apps/tarnwick.ico", "ico");
        write_file(appdir / "usr/share/icons/hicolor/48x48/apps/deeper/inner.png", "png");
        // Mode 0640 differs from the 0644 that a new file gets under the common umask of 022, so a
        // copy that does not carry the mode over is noticed.
        fs::permissions(appdir / "usr/share/icons/hicolor/48x48/apps/tarnwick.png",
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }

    // Both variables are set here; a test that needs one missing removes it from the result.
    webshell::Environment image_env(const std::string& image = "/home/u/Apps/Tarnwick.AppImage") const {
        return world.environment().with("APPIMAGE", image).with("APPDIR", appdir.string());
    }
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
// stat the zeroed struct yields time zero.
timespec mtime(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mtim;
}

// Seconds alone would not tell apart two writes made 20 milliseconds from each other, so the
// nanoseconds are compared too.
bool same_time(timespec a, timespec b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The three installations share one data directory and depend on their order: the second must find
// what the first wrote, and the third must find an entry that names the old image path.
TEST_F(AppimageIntegration, FirstStartInstallsSecondChangesNothingAChangedTextRewrites) {
    ASSERT_EQ(install_appimage_desktop_entry(image_env()), DesktopIntegration::Installed);
    const fs::path entry = data / "applications/tarnwick.desktop";
    EXPECT_EQ(read_file(entry),
              "[Desktop Entry]\nType=Application\nName=Tarnwick\nExec=\"/home/u/Apps/Tarnwick.AppImage\" %U\n"
              "Icon=tarnwick\n");
    const fs::path png = data / "icons/hicolor/48x48/apps/tarnwick.png";
    EXPECT_EQ(read_file(png), "png");
    EXPECT_EQ(read_file(data / "icons/hicolor/scalable/apps/tarnwick.svg"), "<svg/>");
    // The mode set in SetUp has to arrive with the copy.
    EXPECT_EQ(fs::status(png).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(fs::exists(data / "icons/hicolor/48x48/apps/tarnwick.ico"));
    EXPECT_FALSE(fs::exists(data / "icons/hicolor/48x48/apps/deeper"));
    // Both caches were refreshed.
    EXPECT_TRUE(fs::exists(data / "applications/mimeinfo.cache"));
    EXPECT_TRUE(fs::exists(data / "icons/hicolor/icon-theme.cache"));

    // Same image, same place: nothing is written and no program runs.
    const timespec entry_time = mtime(entry);
    const timespec icon_time = mtime(png);
    // With the caches deleted, a refresh during the second call would bring them back, so their
    // absence afterwards shows that none took place.
    fs::remove(data / "applications/mimeinfo.cache");
    fs::remove(data / "icons/hicolor/icon-theme.cache");
    ::usleep(20 * 1000);
    // The pause before this call gives a rewrite with the same bytes a visibly later timestamp;
    // without it, a coarse file system clock could hide the write.
    ASSERT_EQ(install_appimage_desktop_entry(image_env()), DesktopIntegration::Unchanged);
    EXPECT_TRUE(same_time(mtime(entry), entry_time));
    EXPECT_TRUE(same_time(mtime(png), icon_time));
    EXPECT_FALSE(fs::exists(data / "applications/mimeinfo.cache"));
    EXPECT_FALSE(fs::exists(data / "icons/hicolor/icon-theme.cache"));

    // The image moved: entry rewritten, icons copied afresh, caches refreshed.
    ASSERT_EQ(install_appimage_desktop_entry(image_env("/opt/Tarnwick.AppImage")), DesktopIntegration::Installed);
    EXPECT_NE(read_file(entry).find("Exec=\"/opt/Tarnwick.AppImage\" %U\n"), std::string::npos);
    // The icon's content is the same as before, so only its timestamp can show that it was copied
    // again.
    EXPECT_FALSE(same_time(mtime(png), icon_time));
    EXPECT_TRUE(fs::exists(data / "applications/mimeinfo.cache"));
}

// Each variable is removed in turn while the other stays set, which shows that both are required.
// The last check also rules out an empty data directory left behind.
TEST_F(AppimageIntegration, WithoutImageOrMountNothingIsDone) {
    EXPECT_EQ(install_appimage_desktop_entry(image_env().without("APPDIR")), DesktopIntegration::NotAnImage);
    EXPECT_EQ(install_appimage_desktop_entry(image_env().without("APPIMAGE")), DesktopIntegration::NotAnImage);
    EXPECT_FALSE(fs::exists(data));
}

struct DataHomeCase {
    const char* name;
    // An absent value leaves the variable unset, while an empty string sets it to nothing. The two
    // are separate cases for both variables.
    std::optional<std::string> home;  // "{root}" stands for the world's root
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> expected;  // where the entry goes; nothing: nowhere
};

void PrintTo(const DataHomeCase& c, std::ostream* out) { *out << c.name; }

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class DataHome : public AppimageIntegration, public ::testing::WithParamInterface<DataHomeCase> {};

// The cases are built before any world exists, so the root can only be filled in during the test.
// Only the first "{root}" is replaced, 6 being its length, and a text without it, such as
// "rel/xdg", comes back unchanged.
std::string filled(const std::string& text, const fs::path& root) {
    std::string result = text;
    if (auto at = result.find("{root}"); at != std::string::npos) {
        result.replace(at, 6, root.string());
    }
    return result;
}

// Both variables are removed first, so neither the world's own values nor those of the user
// running the test can leak into a case.
TEST_P(DataHome, OnlyAnAbsoluteXdgDataHomeOrAnAbsoluteHomeIsUsed) {
    webshell::Environment env = image_env().without("HOME").without("XDG_DATA_HOME");
    if (GetParam().home) {
        env = env.with("HOME", filled(*GetParam().home, world.root()));
    }
    if (GetParam().xdg_data_home) {
        env = env.with("XDG_DATA_HOME", filled(*GetParam().xdg_data_home, world.root()));
    }
    // Run from an empty directory, so anything written relative to it shows.
    const fs::path cwd = world.root() / "cwd";
    fs::create_directories(cwd);
    const fs::path before = fs::current_path();
    // The current directory belongs to the whole process. It is put back right after the call and
    // before any check, since the world deletes this directory at the end and later tests would be
    // left without a valid one.
    fs::current_path(cwd);
    DesktopIntegration outcome = install_appimage_desktop_entry(env);
    fs::current_path(before);

    EXPECT_TRUE(fs::is_empty(cwd)) << "nothing may go under the current directory";
    if (GetParam().expected) {
        EXPECT_EQ(outcome, DesktopIntegration::Installed);
        // Looks only for the entry's path, because its content is checked by the first test.
        EXPECT_TRUE(fs::exists(filled(*GetParam().expected, world.root()) + "/applications/tarnwick.desktop"));
    } else {
        EXPECT_EQ(outcome, DesktopIntegration::NoDataHome);
    }
}

// A relative or empty XDG_DATA_HOME counts as unset: "rel/xdg" with an absolute HOME leads to
// .local/share below that HOME. With "relhome" and "rel/xdg" neither is absolute, so the outcome
// is NoDataHome.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataHome,
    ::testing::Values(DataHomeCase{"xdg_absolute", "{root}/home", "{root}/xdg", "{root}/xdg"},
                      DataHomeCase{"xdg_relative", "{root}/home", "rel/xdg", "{root}/home/.local/share"},
                      DataHomeCase{"xdg_empty", "{root}/home", "", "{root}/home/.local/share"},
                      DataHomeCase{"xdg_without_home", std::nullopt, "{root}/xdg", "{root}/xdg"},
                      DataHomeCase{"home_empty", "", std::nullopt, std::nullopt},
                      DataHomeCase{"home_relative", "relhome", "rel/xdg", std::nullopt},
                      DataHomeCase{"home_empty_xdg_empty", "", "", std::nullopt},
                      DataHomeCase{"neither", std::nullopt, std::nullopt, std::nullopt}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// In the first round neither file at the top qualifies: ".desktop" is a bare dotfile name with no
// stem, and "upper.DESKTOP" differs in case. The search therefore goes on to
// usr/share/applications.
TEST_F(AppimageIntegration, TheSourceEntryIsTheFirstDotDesktopOfAppdirThenOfItsApplicationsDirectory) {
    fs::remove(appdir / "tarnwick.desktop");
    write_file(appdir / ".desktop", "[Desktop Entry]\nName=dotfile\n");
    write_file(appdir / "upper.DESKTOP", "[Desktop Entry]\nName=upper\n");
    write_file(appdir / "usr/share/applications/com.tarnwick.app.desktop", "[Desktop Entry]\nName=nested\n");
    ASSERT_EQ(install_appimage_desktop_entry(image_env()), DesktopIntegration::Installed);
    EXPECT_TRUE(fs::exists(data / "applications/com.tarnwick.app.desktop"));
    EXPECT_FALSE(fs::exists(data / "applications/.desktop"));
    EXPECT_FALSE(fs::exists(data / "applications/upper.DESKTOP"));

    // Now the top directory has a valid entry, which wins although the nested one is still there.
    // Its two dots show that only the last extension counts.
    write_file(appdir / "two.dots.desktop", "[Desktop Entry]\nName=top\n");
    ASSERT_EQ(install_appimage_desktop_entry(image_env()), DesktopIntegration::Installed);
    EXPECT_NE(read_file(data / "applications/two.dots.desktop").find("Name=top"), std::string::npos);
}

// The bytes 0xFF and 0xFE never occur in UTF-8. This replaces the fixture's only entry, so no
// other source is left, and the missing data directory shows that the icons were not copied before
// the text was checked.
TEST_F(AppimageIntegration, ASourceThatIsNoUtf8TextInstallsNothing) {
    write_file(appdir / "tarnwick.desktop", "[Desktop Entry]\nName=\xff\xfe\n");
    EXPECT_EQ(install_appimage_desktop_entry(image_env()), DesktopIntegration::NoSourceEntry);
    EXPECT_FALSE(fs::exists(data));
}

// A regular file in place of the directory blocks the write even for root, whom permissions would
// not stop. The result fixes the order of the work: icons first, then the entry, then the caches.
TEST_F(AppimageIntegration, AnEntryThatCannotBeWrittenStopsAfterTheIcons) {
    write_file(data / "applications", "a file where the directory should be");
    EXPECT_EQ(install_appimage_desktop_entry(image_env()), DesktopIntegration::WriteFailed);
    EXPECT_TRUE(fs::exists(data / "icons/hicolor/48x48/apps/tarnwick.png"));
    EXPECT_FALSE(fs::exists(data / "icons/hicolor/icon-theme.cache")) << "no cache refresh after a failed write";
}

}  // namespace
}  // namespace tarnwick_desktop_lib::desktop_integration
