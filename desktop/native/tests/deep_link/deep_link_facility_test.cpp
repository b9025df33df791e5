/*
 * Checks how the deep-link facility treats launch arguments at start-up and how it answers the
 * get_current command. A test builds an application from an argument vector, runs initialize on it
 * and then hands a command straight to handle_command, without a window or a main loop. initialize
 * has to come first, because it reads the arguments, gives the application its link state and
 * settles what a restart will pass on.
 */
#include "deep_link/deep_link_facility.h"

#include <gtest/gtest.h>

#include "deep_link/deep_link_state.h"

namespace webshell::deep_link {
namespace {

// A shell application built for the given launch arguments (no display needed
// until the run loop starts, which these tests never do).
std::shared_ptr<ShellApp> shell_app(std::vector<std::string>& args, bool with_settings = true) {
    auto context = std::make_shared<GeneratedContext>();
    context->config.identifier = "com.tarnwick.app.deep-link-test";
    context->config.product_name = "Tarnwick";
    if (with_settings) {
        context->config.plugins["deep-link"] = {{"desktop", {{"schemes", {"tarnwick"}}}}};
    }
    // The application gets raw pointers into the strings of args, so the caller's vector must
    // outlive it. The pointer array is static to survive the return, which means a further call
    // overwrites what an earlier application was given.
    static std::vector<char*> argv;
    argv.clear();
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // The hub's poster drops the work it is given, so no event is delivered here. The argument
    // count leaves out the closing null pointer.
    return std::make_shared<ShellApp>(context, PathResolver(Environment{}, "id", "Tarnwick", "/opt/t/tarnwick"),
                                      std::make_shared<EventHub>([](std::function<void()>) {}),
                                      static_cast<int>(args.size()), argv.data());
}

Json get_current(DeepLinkFacility& facility, const std::shared_ptr<ShellApp>& app) {
    // Remains if the command is taken but not answered, so that case cannot pass for a null
    // answer. The responder writes to this local by reference and has to be called before this
    // function returns.
    Json answer = "unanswered";
    Invoke call{.command = "plugin:deep-link|get_current",
                .args = Json::object(),
                .window_label = "main",
                .app = app,
                .responder = InvokeResponder([&](bool success, const Json& value) {
                    answer = success ? value : Json("rejected: " + value.dump());
                })};
    EXPECT_TRUE(facility.handle_command("get_current", call));
    return answer;
}

TEST(DeepLinkFacility, AStartByLinkAnswersItAndARestartDoesNotHandItOnAgain) {
    std::vector<std::string> args{"/opt/t/tarnwick", "tarnwick://oauth/callback?exchangeCode=once"};
    auto app = shell_app(args);
    DeepLinkFacility facility;
    ASSERT_TRUE(facility.initialize(*app));
    EXPECT_EQ(get_current(facility, app), Json::array({"tarnwick://oauth/callback?exchangeCode=once"}));
    EXPECT_EQ(app->restart_args(), std::vector<std::string>{"/opt/t/tarnwick"});
    EXPECT_NE(app->try_state<DeepLinkState>(), nullptr) << "the application's deep-link code finds the state";
}

TEST(DeepLinkFacility, OtherStartsAnswerNullAndRestartWithTheirArguments) {
    // With two links the number of arguments is wrong, so neither is taken and both stay in the
    // restart arguments.
    for (auto args : std::vector<std::vector<std::string>>{{"/opt/t/tarnwick"},
                                                           {"/opt/t/tarnwick", "https://example.com/"},
                                                           {"/opt/t/tarnwick", "tarnwick://a", "tarnwick://b"}}) {
        auto app = shell_app(args);
        DeepLinkFacility facility;
        ASSERT_TRUE(facility.initialize(*app));
        EXPECT_EQ(get_current(facility, app), nullptr);
        EXPECT_EQ(app->restart_args(), args);
    }
    // Without settings even a lone matching link is ignored, yet initialize still succeeds.
    std::vector<std::string> args{"/opt/t/tarnwick", "tarnwick://a"};
    auto unconfigured = shell_app(args, /*with_settings=*/false);
    DeepLinkFacility facility;
    ASSERT_TRUE(facility.initialize(*unconfigured));
    EXPECT_EQ(get_current(facility, unconfigured), nullptr);
}

TEST(DeepLinkFacility, AnswersOnlyItsOwnCommand) {
    std::vector<std::string> args{"/opt/t/tarnwick"};
    auto app = shell_app(args);
    DeepLinkFacility facility;
    ASSERT_TRUE(facility.initialize(*app));
    Invoke call;
    call.command = "plugin:deep-link|register";
    call.app = app;
    EXPECT_FALSE(facility.handle_command("register", call));
    EXPECT_EQ(facility.name(), "deep-link");
}

}  // namespace
}  // namespace webshell::deep_link
