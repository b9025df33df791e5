// The shell's own facility commands: app version, event listen/unlisten, window close.
#include <gtest/gtest.h>

#include "bridge/core_commands.h"
#include "bridge/test_app.h"
#include "bridge/test_call.h"

namespace webshell::bridge {
namespace {
using testing_support::plain_app;
using testing_support::recorded_call;

class CoreCommands : public ::testing::Test {
protected:
    // Members are initialized in the order they are declared. page_ is built from app_ and
    // channel_ and its callback counts in closes_, so it has to stay last.
    AppHandle app_ = plain_app();
    EventChannel channel_;
    int closes_ = 0;
    CorePage page_{*app_, channel_, [this] { ++closes_; }};

    // Takes facility and command apart as the handler wants them, and also joins them into the
    // full name that appears in error texts. It expects the command to be handled and answered at
    // once. If no answer came, a default one is returned, so the test fails without dereferencing
    // an empty optional.
    testing_support::Answer run(std::string facility, std::string command, Json args = Json::object()) {
        auto recorded = recorded_call("plugin:" + facility + "|" + command, std::move(args), app_);
        EXPECT_TRUE(handle_core_command(facility, command, recorded.call, page_));
        EXPECT_TRUE(recorded.answer->has_value());
        return recorded.answer->value_or(testing_support::Answer{});
    }
};

TEST_F(CoreCommands, AppVersionNameIdentifier) {
    EXPECT_EQ(run("app", "version").value, Json("1.2.20"));
    EXPECT_EQ(run("app", "name").value, Json("Tarnwick"));
    EXPECT_EQ(run("app", "identifier").value, Json("com.tarnwick.app"));
}

TEST_F(CoreCommands, ListenAndUnlistenTrackThePagesEvents) {
    // The handler number 7 comes back as the event id, and unlisten takes that id to remove the
    // listener.
    auto listened = run("event", "listen", {{"event", "backend-ready"}, {"handler", 7}});
    EXPECT_TRUE(listened.success);
    EXPECT_EQ(listened.value, Json(7));
    EXPECT_TRUE(channel_.listens("backend-ready"));
    EXPECT_TRUE(run("event", "unlisten", {{"event", "backend-ready"}, {"eventId", 7}}).success);
    EXPECT_FALSE(channel_.listens("backend-ready"));
}

TEST_F(CoreCommands, ListenArgumentErrors) {
    // The full command name appears twice in the text, so the message is compared whole for each
    // missing key.
    EXPECT_EQ(run("event", "listen", {{"handler", 1}}).value,
              Json("invalid args `event` for command `plugin:event|listen`: "
                   "command plugin:event|listen missing required key event"));
    EXPECT_EQ(run("event", "listen", {{"event", "x"}}).value,
              Json("invalid args `handler` for command `plugin:event|listen`: "
                   "command plugin:event|listen missing required key handler"));
    auto bad = run("event", "listen", {{"event", "has space"}, {"handler", 1}});
    EXPECT_FALSE(bad.success);
    EXPECT_EQ(bad.value, Json("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
    // The refused name must not have been registered before the error was answered.
    EXPECT_FALSE(channel_.listens("has space"));
}

TEST_F(CoreCommands, WindowCloseAnswersThenCloses) {
    auto answer = run("window", "close");
    EXPECT_TRUE(answer.success);
    // The page gets null as its result, and the count below shows that the close callback ran
    // exactly once.
    EXPECT_TRUE(answer.value.is_null());
    EXPECT_EQ(closes_, 1);
}

TEST_F(CoreCommands, OtherCommandsAreNotTheirs) {
    // A known facility is not enough: "window" has close but not title, so the pair of facility
    // and command decides.
    for (auto [facility, command] : {std::pair{"app", "app_hide"}, {"window", "title"}, {"menu", "new"}}) {
        auto recorded = recorded_call("x", Json::object(), app_);
        EXPECT_FALSE(handle_core_command(facility, command, recorded.call, page_)) << facility << "|" << command;
        // A declined call must stay unanswered, because the caller that gets false still has to
        // answer it.
        EXPECT_FALSE(recorded.answer->has_value());
    }
}

}  // namespace
}  // namespace webshell::bridge
