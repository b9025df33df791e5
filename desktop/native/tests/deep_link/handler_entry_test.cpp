/*
 * Checks the text of the desktop entry that makes a program the handler of a URL scheme. A path is
 * quoted into an Exec value, which new_handler_entry places in a fresh entry;
 * updated_handler_entry takes an existing text and gives back a changed one, nothing when it
 * already fits, or an error. Many results are read back with GLib's key file parser, so they are
 * judged by what a desktop would see.
 */
#include "deep_link/handler_entry.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace webshell::deep_link {
namespace {

constexpr const char* kMime = "x-scheme-handler/tarnwick";

TEST(QuotedExecArgument, EscapesWhatTheDesktopEntryQuotingRulesName) {
    EXPECT_EQ(quoted_exec_argument("/opt/Tarnwick App/tarnwick"), "\"/opt/Tarnwick App/tarnwick\"");
    // Quote, backtick, dollar and backslash get a backslash in front; the percent sign is doubled,
    // because a single one starts a field code such as %u.
    EXPECT_EQ(quoted_exec_argument("/a\"b`c$d\\e%f"), "\"/a\\\"b\\`c\\$d\\\\e%%f\"");
    // %u stays outside the quotes, where it is still a field code that the desktop replaces with
    // the URL.
    EXPECT_EQ(handler_exec_value("/usr/bin/tarnwick"), "\"/usr/bin/tarnwick\" %u");
}

TEST(NewHandlerEntry, HasExactlyTheSevenLines) {
    EXPECT_EQ(new_handler_entry("Tarnwick", handler_exec_value("/opt/t/tarnwick"), kMime),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Tarnwick\n"
              "Exec=\"/opt/t/tarnwick\" %u\n"
              "Terminal=false\n"
              "MimeType=x-scheme-handler/tarnwick\n"
              "NoDisplay=true\n");
}

// What a desktop reads back as the Exec value of an entry text.
std::string exec_read_back(const std::string& text) {
    GKeyFile* file = g_key_file_new();
    EXPECT_TRUE(g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr));
    // This call resolves the key file's own escapes, a second layer on top of the Exec quoting.
    // The caller owns the returned text and must free it.
    gchar* value = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    std::string exec = value != nullptr ? value : "";
    g_free(value);
    g_key_file_free(file);
    return exec;
}

TEST(NewHandlerEntry, PathsWithBackslashesOrLineBreaksReadBackExactlyAndNeedNoRewrite) {
    // One backslash in the path becomes two through the Exec quoting and four in the file. A line
    // break has to be written as an escape, or the rest of the path would be read as a second Exec
    // line.
    for (const char* path : {"/opt/back\\slash/tarnwick", "/tmp/x\nExec=/bin/evil", "/opt/$HOME/`t`"}) {
        std::string exec = handler_exec_value(path);
        std::string text = new_handler_entry("Tarnwick", exec, kMime);
        EXPECT_EQ(exec_read_back(text), exec) << text;
        // The outer result tells success from error; the inner optional holds the new text, or
        // nothing when the file can stay.
        auto update = updated_handler_entry(text, exec, kMime);
        ASSERT_TRUE(update.has_value());
        EXPECT_EQ(*update, std::nullopt) << "a fresh entry must not be rewritten at the next start";
    }
}

struct UpdateCase {
    const char* name;
    std::string existing;
    std::optional<std::string> mime_after;  // nothing: the text is left as it is
    bool exec_rewritten;
};

void PrintTo(const UpdateCase& c, std::ostream* out) { *out << c.name; }

class UpdatedHandlerEntry : public ::testing::TestWithParam<UpdateCase> {};

const std::string kExec = "\"/opt/t/tarnwick\" %u";

TEST_P(UpdatedHandlerEntry, AddsTheTypeInFrontAndFixesExecOnlyWhenNeeded) {
    auto update = updated_handler_entry(GetParam().existing, kExec, kMime);
    ASSERT_TRUE(update.has_value()) << update.error().message;
    if (!GetParam().mime_after && !GetParam().exec_rewritten) {
        EXPECT_EQ(*update, std::nullopt);
        return;
    }
    ASSERT_TRUE(update->has_value());
    GKeyFile* file = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_data(file, (*update)->data(), (*update)->size(), G_KEY_FILE_NONE, nullptr));
    // Read without resolving escapes, so the list is compared as written, with its closing
    // semicolon.
    gchar* mime = g_key_file_get_value(file, "Desktop Entry", "MimeType", nullptr);
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    gchar* name = g_key_file_get_string(file, "Desktop Entry", "Name", nullptr);
    if (GetParam().mime_after) {
        EXPECT_STREQ(mime, GetParam().mime_after->c_str());
    }
    EXPECT_EQ(exec, kExec);
    EXPECT_STREQ(name, "Kept");
    g_free(mime);
    g_free(exec);
    g_free(name);
    g_key_file_free(file);
}

// The scheme's type goes in front of the types already there and is not added again where the list
// has it, even in the middle. A missing Exec is treated like a wrong one. A key file without a
// Desktop Entry group is left alone and is no error.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdatedHandlerEntry,
    ::testing::Values(
        UpdateCase{"listed_among_others_with_right_exec",
                   "[Desktop Entry]\nName=Kept\nExec=\"/opt/t/tarnwick\" %u\n"
                   "MimeType=x-scheme-handler/a;x-scheme-handler/tarnwick;text/plain;\n",
                   std::nullopt, false},
        UpdateCase{"one_other_type",
                   "[Desktop Entry]\nName=Kept\nExec=\"/opt/t/tarnwick\" %u\nMimeType=x-scheme-handler/other;\n",
                   "x-scheme-handler/tarnwick;x-scheme-handler/other;", false},
        UpdateCase{"no_mime_type", "[Desktop Entry]\nName=Kept\nExec=\"/opt/t/tarnwick\" %u\n",
                   "x-scheme-handler/tarnwick;", false},
        UpdateCase{"moved_program",
                   "[Desktop Entry]\nName=Kept\nExec=\"/old/place/tarnwick\" %u\nMimeType=x-scheme-handler/tarnwick\n",
                   std::nullopt, true},
        UpdateCase{"no_exec", "[Desktop Entry]\nName=Kept\nMimeType=x-scheme-handler/tarnwick;\n", std::nullopt,
                   true},
        UpdateCase{"no_desktop_entry_group", "[Other]\nName=Kept\n", std::nullopt, false}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(UpdatedHandlerEntry, KeepsCommentsAndOtherGroups) {
    // Exec and MimeType are both missing from the main group, so a new text is due. The action
    // group's Exec=y must neither count as the program's nor be changed.
    auto update = updated_handler_entry("# mine\n[Desktop Entry]\nName=Kept\n\n[Desktop Action x]\nExec=y\n", kExec,
                                        kMime);
    ASSERT_TRUE(update.has_value() && update->has_value());
    EXPECT_NE((*update)->find("# mine"), std::string::npos);
    EXPECT_NE((*update)->find("[Desktop Action x]\nExec=y"), std::string::npos) << **update;
}

TEST(UpdatedHandlerEntry, TextThatIsNoDesktopEntryIsAnError) {
    EXPECT_FALSE(updated_handler_entry("this is not a key file\n", kExec, kMime).has_value());
}

}  // namespace
}  // namespace webshell::deep_link
