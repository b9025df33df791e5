// The resolved grants, compared whole with the program's grant table.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "capabilities/capability.h"

namespace tarnwick_desktop_lib::capabilities {
namespace {

// The URL patterns expected in command scope 1 spell this host out again, so the two must change
// together.
constexpr const char* kWebHost = "example.test";

// Built once, on first use, and shared by the tests below. If building fails, the failure is
// recorded and an empty authority is returned, so the tests go on to fail on their own comparisons
// instead of reading a value that is not there.
const PermissionAuthority& authority() {
    static const PermissionAuthority built = [] {
        auto result = compiled_authority(kWebHost);
        EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
        return result ? std::move(*result) : PermissionAuthority{};
    }();
    return built;
}

// Facility part -> granted commands in key order, as the table lists them.
const std::map<std::string, std::vector<std::string>> kGrantTable = {
    {"app", {"bundle_type", "identifier", "name", "ossel_version", "register_listener", "remove_listener",
             "supports_multiple_windows", "version"}},
    {"deep-link", {"get_current"}},
    {"dialog", {"message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs", {"exists", "mkdir", "open", "read_dir", "read_file", "read_text_file", "write", "write_file",
            "write_text_file"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
              "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
              "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
              "set_text", "text"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
              "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
              "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"activity_name", "available_monitors", "close", "current_monitor", "cursor_position",
                "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
                "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable",
                "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
                "outer_position", "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme",
                "title"}},
};

// The expected grants differ only in the scope id: each one is for a local page in window "main",
// with no webview patterns. Without an argument the grant refers to no command scope.
ResolvedGrant grant(std::optional<uint64_t> scope = std::nullopt) {
    return ResolvedGrant{.page_origin = PageOrigin{.local = true, .remote_pattern = ""},
                         .window_patterns = {"main"},
                         .webview_patterns = {},
                         .command_scope_id = scope};
}

ScopeEntry url(const std::string& pattern) { return ScopeEntry{{"url", pattern}}; }
ScopeEntry path(const std::string& pattern) { return ScopeEntry{{"path", pattern}}; }

// Compares the whole list, so a command granted by accident fails the test just as a missing one
// does. Any deliberate change to the grants needs the same change in the table and in the two
// counts.
TEST(GrantTable, ResolvedGrantsAreExactlyTheTableInKeyOrder) {
    std::vector<std::pair<std::string, std::vector<ResolvedGrant>>> expected;
    for (const auto& [facility, commands] : kGrantTable) {
        for (const auto& command : commands) {
            std::string key = "plugin:" + facility + "|" + command;
            std::vector<ResolvedGrant> grants{grant()};
            // This is the one command with two grants: one without a scope and one tied to command
            // scope 1.
            if (key == "plugin:opener|open_url") {
                grants.push_back(grant(1));
            }
            expected.emplace_back(key, grants);
        }
    }
    // The table is ordered by facility and then command, while the grants are ordered by the full
    // key. The two can differ because "|" sorts after the lowercase letters: a facility "ab"
    // precedes "abc" in the table, but "plugin:abc|x" precedes "plugin:ab|x" as a key.
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::string, std::vector<ResolvedGrant>>> actual(authority().resolved_grants.begin(),
                                                                          authority().resolved_grants.end());
    // The size is asserted first, so a wrong count ends the test before the long lists are
    // compared and printed.
    ASSERT_EQ(actual.size(), 112u);
    EXPECT_EQ(actual, expected);
    size_t grants = 0;
    for (const auto& [key, list] : actual) {
        grants += list.size();
    }
    // 112 keys with one grant each, plus the second grant of open_url.
    EXPECT_EQ(grants, 113u);
}

TEST(GrantTable, ScopesDeniedGrantsAndAppCommandFlag) {
    EXPECT_TRUE(authority().denied_grants.empty());
    // The checker cases depend on this flag being off: get_app_version appears in no grant, yet
    // local pages in both "main" and "other" may call it.
    EXPECT_FALSE(authority().checks_app_commands);
    // The key 1 is the id that the second open_url grant carries, which is how a grant finds its
    // patterns.
    std::map<uint64_t, GrantScope> command_scopes{
        {1,
         GrantScope{.allow = {url("https://example.test/**"), url("https://*.example.test/**"),
                              url("http://localhost:*"), url("http://127.0.0.1:*")},
                    .deny = {}}}};
    EXPECT_EQ(authority().command_scopes, command_scopes);
    // Global scopes are keyed by facility, not by command or id.
    std::map<std::string, GrantScope> global{
        {"fs", GrantScope{.allow = {path("$DOWNLOAD/**"), path("$DOCUMENT/**"), path("$DESKTOP/**"),
                                    path("$TEMP/**")},
                          .deny = {}}},
        {"opener",
         GrantScope{.allow = {url("mailto:*"), url("tel:*"), url("http://*"), url("https://*")}, .deny = {}}},
    };
    EXPECT_EQ(authority().global_scopes, global);
    std::vector<std::string> keys;
    for (const auto& [key, manifest] : authority().permission_manifests) {
        keys.push_back(key);
    }
    // Having a manifest grants nothing: "log" and "shell" are listed here but have no row in the
    // grant table. Manifest keys also differ from grant keys, as "core:app" defines commands that
    // are granted as "plugin:app|...".
    EXPECT_EQ(keys, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu",
                                              "core:path", "core:resources", "core:tray", "core:webview",
                                              "core:window", "deep-link", "dialog", "fs", "log", "opener", "shell",
                                              "updater"}));
}

// One call and its expected answer; local is false for a page that is not the program's own.
struct CheckCase {
    const char* window;
    bool local;
    const char* key;
    bool admitted;
};

class CheckerCases : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckerCases, AdmitsOnlyWhatTheTablesGrant) {
    // One checker serves all the rows, so an answer must not depend on which rows ran before it.
    static CapabilityChecker checker(authority());
    const CheckCase& c = GetParam();
    CallingPage page{.window_label = c.window, .webview_label = c.window, .local = c.local};
    EXPECT_EQ(checker.admits(page, c.key), c.admitted) << c.key << " from " << c.window;
}

// Besides commands that are simply not granted, the rows cover near misses. "plugin:Window|close"
// and "plugin:window|Close" differ from a granted key only in case, and "mains" merely begins with
// the granted label "main". The last two rows show that a remote page is refused even in window
// "main", both for an application command and for a granted plugin command.
INSTANTIATE_TEST_SUITE_P(
    Calls, CheckerCases,
    ::testing::Values(CheckCase{"main", true, "plugin:window|close", true},
                      CheckCase{"main", true, "plugin:window|internal_toggle_maximize", true},
                      CheckCase{"main", true, "plugin:window|set_title", false},
                      CheckCase{"main", true, "plugin:window|hide", false},
                      CheckCase{"main", true, "plugin:window|start_dragging", false},
                      CheckCase{"main", true, "plugin:shell|spawn", false},
                      CheckCase{"main", true, "plugin:shell|open", false},
                      CheckCase{"main", true, "plugin:log|log", false},
                      CheckCase{"main", true, "plugin:fs|remove", false},
                      CheckCase{"main", true, "plugin:fs|rename", false},
                      CheckCase{"main", true, "plugin:fs|read_text_file", true},
                      CheckCase{"main", true, "plugin:opener|open_path", false},
                      CheckCase{"main", true, "plugin:app|app_hide", false},
                      CheckCase{"main", true, "plugin:Window|close", false},
                      CheckCase{"main", true, "plugin:window|Close", false},
                      CheckCase{"other", true, "plugin:window|close", false},
                      CheckCase{"mains", true, "plugin:app|version", false},
                      CheckCase{"main", true, "get_app_version", true},
                      CheckCase{"other", true, "get_app_version", true},
                      CheckCase{"main", false, "get_app_version", false},
                      CheckCase{"main", false, "plugin:app|version", false}));

TEST(GrantTable, OpenUrlGetsCommandScopeOneAndTheGlobalScope) {
    CapabilityChecker checker(authority());
    auto scopes = checker.scopes(CallingPage{.window_label = "main", .webview_label = "main", .local = true},
                                 "plugin:opener|open_url");
    // open_url has two grants but yields one command scope, because the grant without a scope id
    // adds nothing to the list.
    ASSERT_EQ(scopes.command.size(), 1u);
    EXPECT_EQ(scopes.command[0].allow.size(), 4u);
    // Asserted because the next line dereferences the optional, which would be undefined if it
    // were empty.
    ASSERT_TRUE(scopes.global.has_value());
    // The global scope comes back apart from the command scopes and keeps its entries in their
    // listed order, so "mailto:*" is first.
    EXPECT_EQ(scopes.global->allow.front(), url("mailto:*"));
}

// A pattern has to cover the whole label and is case-sensitive. "*" stands for a run of
// characters, but "?" takes exactly one, so "m?in" needs four characters and cannot match the
// three of "man".
TEST(Glob, LabelsMatchWholly) {
    EXPECT_TRUE(glob_matches("main", "main"));
    EXPECT_FALSE(glob_matches("main", "main2"));
    EXPECT_FALSE(glob_matches("main", "Main"));
    EXPECT_TRUE(glob_matches("ma*", "main"));
    EXPECT_TRUE(glob_matches("m?in", "main"));
    EXPECT_FALSE(glob_matches("m?in", "man"));
}

}  // namespace
}  // namespace tarnwick_desktop_lib::capabilities
