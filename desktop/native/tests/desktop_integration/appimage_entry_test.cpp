/*
 * Checks the text rewriting that turns a packaged desktop entry into one that starts an AppImage
 * at a given path. A table of source and expected texts runs through one parameterized test, which
 * compares the whole result, so dropped keys, changed line ends and added lines all count. A
 * separate test covers how a path is quoted and escaped inside the Exec line. Everything works on
 * strings, so no file is read or written.
 */
#include "desktop_integration/appimage_entry.h"

#include <gtest/gtest.h>

namespace tarnwick_desktop_lib::desktop_integration {
namespace {

constexpr const char* kImage = "/home/u/Apps/Tarnwick.AppImage";
// The line expected for a command outside an action group, line end included. It is a plain
// character pointer, so the cases wrap the text before it in std::string to make the addition
// work.
constexpr const char* kCommand = "Exec=\"/home/u/Apps/Tarnwick.AppImage\" %U\n";

struct RewriteCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // and underscores.
    const char* name;
    std::string source;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RewriteCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const RewriteCase& c, std::ostream* out) { *out << c.name; }

class RewriteAppimageEntry : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteAppimageEntry, PointsEveryCommandAtTheImage) {
    EXPECT_EQ(rewrite_appimage_entry(GetParam().source, kImage), GetParam().expected);
}

// In no_exec_appends_one the source ends in "Name=T" without a line end: the result first closes
// that line, then adds the Exec line. In the last case "Exec=t --a" keeps --a because it stands in
// an action group, while "Exec=t --b" under [X-Other] loses --b and gets %U.
INSTANTIATE_TEST_SUITE_P(
    Cases, RewriteAppimageEntry,
    ::testing::Values(
        RewriteCase{"plain", "[Desktop Entry]\nName=Tarnwick\nExec=tarnwick %U\nIcon=tarnwick\n",
                    std::string("[Desktop Entry]\nName=Tarnwick\n") + kCommand + "Icon=tarnwick\n"},
        RewriteCase{"crlf_line_ends", "[Desktop Entry]\r\nName=Tarnwick\r\nExec=tarnwick\r\n",
                    std::string("[Desktop Entry]\nName=Tarnwick\n") + kCommand},
        RewriteCase{"indented_exec_loses_its_indent", "[Desktop Entry]\n  Exec=tarnwick --x\n  Name=T\n",
                    std::string("[Desktop Entry]\n") + kCommand + "  Name=T\n"},
        RewriteCase{"tryexec_and_lower_case_exec_stay", "[Desktop Entry]\nTryExec=tarnwick\nexec=tarnwick\n",
                    std::string("[Desktop Entry]\nTryExec=tarnwick\nexec=tarnwick\n") + kCommand},
        RewriteCase{"nodisplay_dropped", "[Desktop Entry]\nNoDisplay=true\nExec=t\n",
                    std::string("[Desktop Entry]\n") + kCommand},
        RewriteCase{"no_exec_appends_one", "[Desktop Entry]\nName=T", std::string("[Desktop Entry]\nName=T\n") + kCommand},
        RewriteCase{"empty_source", "", kCommand},
        RewriteCase{"blank_lines_kept", "[Desktop Entry]\n\nExec=t\n\n",
                    std::string("[Desktop Entry]\n\n") + kCommand + "\n"},
        // An action starts the image with its own arguments; the main group's
        // arguments are the image's field code.
        RewriteCase{"action_keeps_its_arguments",
                    "[Desktop Entry]\nExec=tarnwick %U\nActions=new;\n\n"
                    "[Desktop Action new]\nName=New Window\nExec=\"/usr/bin/tar nwick\" --new-window %U\n",
                    std::string("[Desktop Entry]\n") + kCommand +
                        "Actions=new;\n\n[Desktop Action new]\nName=New Window\n"
                        "Exec=\"/home/u/Apps/Tarnwick.AppImage\" --new-window %U\n"},
        RewriteCase{"action_without_arguments", "[Desktop Entry]\nExec=t %U\n[Desktop Action a]\nExec=t\n",
                    std::string("[Desktop Entry]\n") + kCommand +
                        "[Desktop Action a]\nExec=\"/home/u/Apps/Tarnwick.AppImage\"\n"},
        RewriteCase{"action_with_escaped_quote_in_program",
                    "[Desktop Entry]\nExec=t\n[Desktop Action a]\nExec=\"/a \\\\\" b\" --x\n",
                    std::string("[Desktop Entry]\n") + kCommand +
                        "[Desktop Action a]\nExec=\"/home/u/Apps/Tarnwick.AppImage\" --x\n"},
        RewriteCase{"group_after_action_is_not_an_action",
                    "[Desktop Action a]\nExec=t --a\n[X-Other]\nExec=t --b\n",
                    std::string("[Desktop Action a]\nExec=\"/home/u/Apps/Tarnwick.AppImage\" --a\n[X-Other]\n") +
                        kCommand}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// A quote in the path goes through two steps: quoting the argument puts one backslash before it,
// and writing the value to the file doubles that backslash, so two backslashes and the quote are
// expected.
TEST(AppimageExecLine, EscapesThePathAsOneQuotedArgument) {
    EXPECT_EQ(appimage_exec_line("/a b/T.AppImage"), "Exec=\"/a b/T.AppImage\" %U");
    // Quote, backquote and dollar get a backslash; a percent sign is doubled;
    // the backslashes themselves are doubled again in the file.
    EXPECT_EQ(appimage_exec_line("/x\"`$%"), "Exec=\"/x\\\\\"\\\\`\\\\$%%\" %U");
    // Bytes that are no UTF-8 show as U+FFFD; a line break cannot start a new key.
    EXPECT_EQ(appimage_exec_line("/x\xff.AppImage"), "Exec=\"/x\xef\xbf\xbd.AppImage\" %U");
    // The line break becomes a backslash and the letter n, with one backslash and not two, so the
    // second "Exec=" stays inside the quoted argument on the same line.
    EXPECT_EQ(appimage_exec_line("/x\nExec=/bin/evil"), "Exec=\"/x\\nExec=/bin/evil\" %U");
}

}  // namespace
}  // namespace tarnwick_desktop_lib::desktop_integration
