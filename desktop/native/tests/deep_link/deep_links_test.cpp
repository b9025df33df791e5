#include "lib/deep_links.h"

#include <gtest/gtest.h>

#include "deep_link/deep_link_state.h"
#include "fake_app.h"
#include "lib/second_instance.h"
#include "temp_world.h"

namespace tarnwick_desktop_lib {
namespace {

using tarnwick_test::CallLog;
using tarnwick_test::FakeApp;
using tarnwick_test::FakeWindow;
using webshell::Json;

struct PayloadCase {
    const char* name;
    Json payload;
    // Nothing means the payload was refused, while an empty vector means a valid list without
    // URLs.
    std::optional<std::vector<std::string>> links;
};

// GoogleTest finds this overload by argument lookup and prints the case name in place of the whole
// payload.
void PrintTo(const PayloadCase& c, std::ostream* out) { *out << c.name; }

class LinksFromPayload : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(LinksFromPayload, OnlyAListOfUrlTextsCounts) {
    EXPECT_EQ(links_from_payload(GetParam().payload), GetParam().links);
}

using Links = std::vector<std::string>;

// A payload may be a list or a text that holds one as JSON; white space around the list is
// accepted, anything else after it is not. One bad element refuses the whole list, as "no url"
// does behind a good link. In tarnwick:/..//x the path resolves to //x, which cannot be written
// back as a URL without a host, so that one is refused too.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinksFromPayload,
    ::testing::Values(
        PayloadCase{"one_url", Json::array({"tarnwick://oauth/callback?exchangeCode=1"}),
                    Links{"tarnwick://oauth/callback?exchangeCode=1"}},
        PayloadCase{"two_urls_normalised", Json::array({"TARNWICK://a", "https://example.com/x"}),
                    Links{"tarnwick://a", "https://example.com/x"}},
        PayloadCase{"empty_list", Json::array(), Links{}},
        PayloadCase{"json_text_with_white_space", Json(" [\"tarnwick://a\"]\n"), Links{"tarnwick://a"}},
        PayloadCase{"json_text_then_more", Json("[\"tarnwick://a\"] x"), std::nullopt},
        PayloadCase{"object", Json{{"url", "tarnwick://a"}}, std::nullopt},
        PayloadCase{"text_that_is_no_url", Json::array({"tarnwick://a", "no url"}), std::nullopt},
        PayloadCase{"number_in_list", Json::array({1}), std::nullopt},
        PayloadCase{"url_without_text_form", Json::array({"tarnwick:/..//x"}), std::nullopt},
        PayloadCase{"plain_text", Json("tarnwick://a"), std::nullopt}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

class DeepLinkDelivery : public ::testing::Test {
protected:
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>(webshell::AppConfiguration{}, webshell::Environment{}, log);
    // The default main loop context is shared by the whole process, so work left behind by an
    // earlier test would run in this one.
    void SetUp() override { tarnwick_test::drain_main_loop(); }
};

TEST_F(DeepLinkDelivery, OnlyTheFirstUrlGoesOutAsDeepLink) {
    app->set_window(std::make_shared<FakeWindow>(log));
    on_deep_link(app, Json::array({"TARNWICK://oauth/callback?exchangeCode=1", "tarnwick://second"}));
    tarnwick_test::drain_main_loop();
    EXPECT_EQ(log->entries, (std::vector<std::string>{"event deep-link \"tarnwick://oauth/callback?exchangeCode=1\""}));
}

TEST_F(DeepLinkDelivery, BadPayloadsAndAMissingWindowDeliverNothing) {
    app->set_window(std::make_shared<FakeWindow>(log));
    // An empty list is a valid payload but has no first link to send; the next two are no URL
    // lists at all.
    on_deep_link(app, Json::array());
    on_deep_link(app, Json{{"a", 1}});
    on_deep_link(app, Json("plain text"));
    app->set_window(nullptr);
    on_deep_link(app, Json::array({"tarnwick://a"}));
    tarnwick_test::drain_main_loop();
    // The failure message is built only when the check fails, and then the log has an entry, so
    // front is not called on an empty vector.
    EXPECT_TRUE(log->entries.empty()) << log->entries.front();
}

TEST_F(DeepLinkDelivery, ASecondLaunchLinkReachesThePagesBeforeTheWindowComesUp) {
    app->set_window(std::make_shared<FakeWindow>(log));
    app->state().manage(std::make_shared<webshell::deep_link::DeepLinkState>(std::vector<std::string>{"tarnwick"}));
    ASSERT_TRUE(install_deep_links(app));  // no deep-link settings: the listener only

    on_second_instance(app, {"/opt/Tarnwick/tarnwick", "tarnwick://oauth/callback?exchangeCode=42"}, "/home/u");
    tarnwick_test::drain_main_loop();
    // Events and window calls share one log, so this also proves the order: the new link is
    // announced, the listener passes it on, and then the window is shown and focused.
    EXPECT_EQ(log->entries, (std::vector<std::string>{
                                "event deep-link://new-url [\"tarnwick://oauth/callback?exchangeCode=42\"]",
                                "event deep-link \"tarnwick://oauth/callback?exchangeCode=42\"", "show", "focus"}));
}

TEST_F(DeepLinkDelivery, ASecondLaunchWithoutALinkStillBringsTheWindowUp) {
    app->set_window(std::make_shared<FakeWindow>(log, /*show_fails=*/true));
    app->state().manage(std::make_shared<webshell::deep_link::DeepLinkState>(std::vector<std::string>{"tarnwick"}));
    ASSERT_TRUE(install_deep_links(app));
    // None of these four launches holds exactly one usable link: no argument, two links, a foreign
    // scheme, and a URL without a text form. Each still adds one show and one focus.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"/t"}, {"/t", "tarnwick://a", "tarnwick://b"}, {"/t", "https://example.com/"}, {"/t", "tarnwick:/..//x"}}) {
        on_second_instance(app, args, "/");
    }
    tarnwick_test::drain_main_loop();
    // Focus is asked for even though showing failed.
    EXPECT_EQ(log->entries,
              (std::vector<std::string>{"show", "focus", "show", "focus", "show", "focus", "show", "focus"}));
}

TEST_F(DeepLinkDelivery, ASecondLaunchWithoutAWindowDoesNothingVisible) {
    app->state().manage(std::make_shared<webshell::deep_link::DeepLinkState>(std::vector<std::string>{"tarnwick"}));
    ASSERT_TRUE(install_deep_links(app));
    on_second_instance(app, {"/t", "tarnwick://a"}, "/");
    tarnwick_test::drain_main_loop();
    // The link is taken and announced, but on_deep_link finds no window and sends no deep-link
    // event.
    EXPECT_EQ(log->entries, (std::vector<std::string>{"event deep-link://new-url [\"tarnwick://a\"]"}));
}

TEST(InstallDeepLinks, RegistersTheConfiguredSchemeForTheRunningExecutable) {
    tarnwick_test::TempWorld world;
    auto log = std::make_shared<CallLog>();
    auto app = std::make_shared<FakeApp>(tarnwick_test::deep_link_config(), world.environment(), log);
    ASSERT_TRUE(install_deep_links(app));
    std::string entry = tarnwick_test::read_file(world.root() / "data/applications/tarnwick-handler.desktop");
    EXPECT_NE(entry.find("Exec=\"/opt/Tarnwick/tarnwick\" %u\n"), std::string::npos) << entry;
    EXPECT_EQ(
        tarnwick_test::output_of({"xdg-mime", "query", "default", "x-scheme-handler/tarnwick"}, world.environment()),
        "tarnwick-handler.desktop\n");
}

TEST(InstallDeepLinks, AnApplicationImageRegistersTheImagePath) {
    tarnwick_test::TempWorld world;
    // An application image runs from a temporary mount that is gone after it exits, so the entry
    // has to name the image file given by APPIMAGE, not the running executable.
    auto app = std::make_shared<FakeApp>(tarnwick_test::deep_link_config(),
                                         world.environment().with("APPIMAGE", "/home/u/Apps/Tarnwick.AppImage"),
                                         std::make_shared<CallLog>());
    ASSERT_TRUE(install_deep_links(app));
    std::string entry = tarnwick_test::read_file(world.root() / "data/applications/tarnwick-handler.desktop");
    EXPECT_NE(entry.find("Exec=\"/home/u/Apps/Tarnwick.AppImage\" %u\n"), std::string::npos) << entry;
}

TEST(InstallDeepLinks, AMissingDesktopProgramFailsTheStep) {
    tarnwick_test::TempWorld world;
    auto app = std::make_shared<FakeApp>(tarnwick_test::deep_link_config(),
                                         world.environment().with("PATH", "/nonexistent"), std::make_shared<CallLog>());
    auto result = install_deep_links(app);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("tarnwick"), std::string::npos) << result.error().message;
}

}  // namespace
}  // namespace tarnwick_desktop_lib
