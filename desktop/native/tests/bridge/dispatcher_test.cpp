// The program's dispatcher: the page's calls all have a row, exact names,
// unwired names answer as unknown ones, the core's own inline bodies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "bridge/test_app.h"
#include "bridge/test_call.h"
#include "lib/command_table.h"
#include "lib/commands.h"
#include "lib/core_commands.h"

namespace tarnwick_desktop_lib {
namespace {
using webshell::Json;
using webshell::testing_support::plain_app;
using webshell::testing_support::recorded_call;

// Each dispatch gets a new app, so no state carries over from one command to the next. The default
// answer stands in when none arrived, after the failed expectation has named the command.
webshell::testing_support::Answer dispatch(const std::string& name, Json args = Json::object()) {
    auto recorded = recorded_call(name, std::move(args), plain_app());
    dispatch_command(std::move(recorded.call));
    EXPECT_TRUE(recorded.answer->has_value()) << name;
    return recorded.answer->value_or(webshell::testing_support::Answer{});
}

// The program's own command names the front-end's sources pass to invoke()
// ("plugin:..." names go to the facilities); its own tests are left out.
std::set<std::string> commands_the_page_calls() {
    // Matches invoke, an optional type argument and an opening parenthesis, then captures a
    // double-quoted name: invoke<string>("get_port") gives get_port. Names passed in a variable or
    // in other quotes are not found. The type argument must not contain a parenthesis, which keeps
    // the match from running on into a later call.
    const std::regex call(R"re(\binvoke\s*(?:<[^(]*>)?\(\s*"([^"]+)")re");
    std::set<std::string> names;
    for (const auto& file : std::filesystem::recursive_directory_iterator(TARNWICK_FRONTEND_APP_DIR)) {
        const auto name = file.path().filename().string();
        const auto extension = file.path().extension();
        if (!file.is_regular_file() || (extension != ".ts" && extension != ".tsx") ||
            name.find(".test.") != std::string::npos) {
            continue;
        }
        std::ifstream in(file.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        if (source.find("invoke") == std::string::npos) {
            continue;  // most of the tree: spare it the regular expression
        }
        for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it) {
            // rfind with position 0 tests only the start of the name, so it works as a prefix
            // check.
            if ((*it)[1].str().rfind("plugin:", 0) != 0) {
                names.insert((*it)[1].str());
            }
        }
    }
    return names;
}

std::set<std::string> table_names() {
    std::set<std::string> names;
    for (const auto& entry : command_table()) {
        // insert reports false for a name already in the set, which is how a duplicate row is
        // noticed.
        EXPECT_TRUE(names.insert(std::string(entry.name)).second) << "listed twice: " << entry.name;
    }
    return names;
}

TEST(Dispatcher, EveryCommandThePageCallsHasAWiredRow) {
    const auto called = commands_the_page_calls();
    // The front-end's typed calls were found at all (a moved folder would make this test empty).
    ASSERT_TRUE(called.contains("get_app_version"));
    // The wired names are used instead of the whole table, because a row can have a null body and
    // would then answer as not found.
    const auto wired = wired_commands();
    for (const auto& name : called) {
        EXPECT_NE(std::find(wired.begin(), wired.end(), name), wired.end()) << "the page calls " << name;
    }
}

// The reverse of the previous test: a row whose last call disappears from the front-end makes this
// one fail, so the table and the page have to change together.
TEST(Dispatcher, EveryRowIsCalledByThePage) {
    const auto called = commands_the_page_calls();
    for (const auto& name : table_names()) {
        EXPECT_TRUE(called.contains(name)) << "no front-end call of " << name;
    }
}

TEST(Dispatcher, UnknownAndUnwiredNamesAreNotFound) {
    // Names must match exactly. The list tries other case, camel case, a trailing space, the empty
    // name and a name one letter short.
    for (std::string name : {"Get_App_Version", "getAppVersion", "get_app_version ", "", "x", "get_app_versio"}) {
        auto recorded = recorded_call(name, Json::object(), plain_app());
        EXPECT_FALSE(try_dispatch_command(recorded.call));
        // try_dispatch_command only reports the miss and leaves the call open; dispatch_command
        // below is the one that answers with the text.
        EXPECT_FALSE(recorded.answer->has_value());
        EXPECT_EQ(dispatch(name).value, Json("Command " + name + " not found"));
    }
    for (const auto& entry : command_table()) {
        // A row without a body must answer the page exactly as a name that is not in the table.
        if (entry.body == nullptr) {
            EXPECT_EQ(dispatch(std::string(entry.name)).value, Json("Command " + std::string(entry.name) + " not found"));
        }
    }
}

TEST(Dispatcher, CoreCommandsAnswerAtOnce) {
    EXPECT_EQ(dispatch("get_app_version").value, Json("1.2.20"));
    EXPECT_EQ(dispatch("close_tab_command").value, Json("Tab closed!"));
    // Arguments the command does not know are ignored, not refused.
    EXPECT_EQ(dispatch("close_tab_command", {{"ignored", 1}}).value, Json("Tab closed!"));
    auto shown = dispatch("show_main_window");  // no window "main": null
    EXPECT_TRUE(shown.success);
    EXPECT_TRUE(shown.value.is_null());
}

TEST(Dispatcher, LogToNativeArgumentsInOrder) {
    // level and message are present, so the first missing key is timestamp.
    EXPECT_EQ(dispatch("log_to_native", {{"level", "INFO"}, {"message", "m"}}).value,
              Json("invalid args `timestamp` for command `log_to_native`: "
                   "command log_to_native missing required key timestamp"));
    // message and timestamp are missing too, but the wrong type of level is reported, so level is
    // read first.
    auto numeric = dispatch("log_to_native", {{"level", 3}});
    EXPECT_FALSE(numeric.success);
    // Only the start of the text is compared, since the rest describes the type error.
    EXPECT_EQ(numeric.value.get<std::string>().rfind("invalid args `level` for command `log_to_native`: ", 0), 0u);
    // An empty message is a valid value, unlike a missing one.
    EXPECT_TRUE(dispatch("log_to_native", {{"level", "INFO"}, {"message", ""}, {"timestamp", "t"}}).success);
}

TEST(Dispatcher, FrontendLogLine) {
    EXPECT_EQ(lib_commands::frontend_log_line("2026-01-01", "WARN", "disk low"),
              "[2026-01-01] [FRONTEND] [WARN] disk low");
    // An empty message still leaves the space after the last bracket.
    EXPECT_EQ(lib_commands::frontend_log_line("t", "INFO", ""), "[t] [FRONTEND] [INFO] ");
    // Only the exact upper-case names WARN and ERROR go to stderr; other spellings, WARNING and
    // the empty level do not.
    for (auto [level, to_stderr] : {std::pair{"WARN", true}, {"ERROR", true}, {"warn", false}, {"Error", false},
                                    {"WARNING", false}, {"", false}, {"INFO", false}}) {
        EXPECT_EQ(lib_commands::frontend_level_uses_stderr(level), to_stderr) << level;
    }
}

TEST(Dispatcher, WiredNamesAreListed) {
    auto wired = wired_commands();
    // These four are the core's own inline commands and have to be wired whatever the page calls.
    for (auto name : {"get_app_version", "show_main_window", "close_tab_command", "log_to_native"}) {
        EXPECT_NE(std::find(wired.begin(), wired.end(), name), wired.end()) << name;
    }
}

}  // namespace
}  // namespace tarnwick_desktop_lib
