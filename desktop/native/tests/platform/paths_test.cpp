/*
 * Checks how the application's directories are worked out from environment variables, the
 * identifier, the product name and the path of the executable. The environment is passed in as a
 * map, so the real one of the test run has no influence.
 */
#include "core/paths.h"

#include <gtest/gtest.h>

namespace webshell {
namespace {

struct PathCase {
    std::map<std::string, std::string> env;
    std::string expected_data_dir;  // empty: resolution fails
};

// GoogleTest finds this overload by its name and uses it to show the parameter; a failing case
// then lists its variables.
void PrintTo(const PathCase& c, std::ostream* out) {
    for (const auto& [name, value] : c.env) {
        *out << name << "=" << value << " ";
    }
}

class AppDataDir : public ::testing::TestWithParam<PathCase> {};

// An absolute XDG_DATA_HOME is used even when HOME is missing. A relative or empty one is ignored,
// and the result falls back to .local/share below HOME. Without a usable XDG value, a HOME that is
// relative, empty or missing makes the lookup fail.
TEST_P(AppDataDir, XdgCountsOnlyWhenAbsoluteAndHomeMustBeAbsolute) {
    PathResolver resolver(Environment(GetParam().env), "com.tarnwick.app", "Tarnwick", "/opt/t/tarnwick");
    auto dir = resolver.app_data_dir();
    if (GetParam().expected_data_dir.empty()) {
        EXPECT_FALSE(dir.has_value());
    } else {
        ASSERT_TRUE(dir.has_value()) << dir.error().message;
        EXPECT_EQ(dir->string(), GetParam().expected_data_dir);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppDataDir,
    ::testing::Values(PathCase{{{"HOME", "/home/u"}}, "/home/u/.local/share/com.tarnwick.app"},
                      PathCase{{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/x/data"}}, "/x/data/com.tarnwick.app"},
                      PathCase{{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "rel/data"}},
                               "/home/u/.local/share/com.tarnwick.app"},
                      PathCase{{{"HOME", "/home/u"}, {"XDG_DATA_HOME", ""}}, "/home/u/.local/share/com.tarnwick.app"},
                      PathCase{{{"XDG_DATA_HOME", "/x/data"}}, "/x/data/com.tarnwick.app"},
                      PathCase{{{"HOME", "relative"}}, ""}, PathCase{{{"HOME", ""}}, ""}, PathCase{{}, ""}));

// The logs sit inside the data directory, while the configuration has its own base: with HOME=/h
// that is /h/.config and not /h/.local/share.
TEST(PathResolver, LogDirectoryIsLogsBelowTheDataDirectory) {
    PathResolver resolver(Environment(std::map<std::string, std::string>{{"HOME", "/h"}}), "com.tarnwick.app", "Tarnwick", "/opt/t/tarnwick");
    EXPECT_EQ(resolver.app_log_dir()->string(), "/h/.local/share/com.tarnwick.app/logs");
    EXPECT_EQ(resolver.app_config_dir()->string(), "/h/.config/com.tarnwick.app");
}

// A program in /opt/t finds its resources beside itself. One in /usr/bin uses /usr/lib plus the
// product name, and a mounted AppImage uses that same layout below its mount directory.
TEST(PathResolver, ResourceDirectoryFollowsTheInstallationKind) {
    struct Case {
        std::map<std::string, std::string> env;
        const char* exe;
        const char* expected;
    };
    for (const Case& c : {Case{{}, "/opt/t/tarnwick", "/opt/t"}, Case{{}, "/usr/bin/tarnwick", "/usr/lib/Tarnwick"},
                          Case{{{"APPIMAGE", "/a/T.AppImage"}, {"APPDIR", "/tmp/.mount_x"}}, "/tmp/.mount_x/usr/bin/t",
                               "/tmp/.mount_x/usr/lib/Tarnwick"}}) {
        PathResolver resolver(Environment(c.env), "com.tarnwick.app", "Tarnwick", c.exe);
        auto dir = resolver.resource_dir();
        ASSERT_TRUE(dir.has_value());
        EXPECT_EQ(dir->string(), c.expected);
    }
}

}  // namespace
}  // namespace webshell
