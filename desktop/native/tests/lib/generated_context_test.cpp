/*
 * Pins the values that generate_context builds into the program: identity, main window, package
 * data, icon, content policies and plugin settings. Each test generates a context of its own and
 * compares it with literals, so a deliberate change to one of these values has to be made here
 * too. The two policy texts are checked twice, first as returned by their own functions and then
 * as stored in the security settings, which catches a context that carries a different text.
 */
#include "lib/generated_context.h"

#include <gtest/gtest.h>

namespace tarnwick_desktop_lib {
namespace {

TEST(GeneratedContext, IdentityWindowAndPackageValues) {
    auto context = generate_context(nullptr);
    const auto& config = context.config;
    EXPECT_EQ(config.product_name, "Tarnwick");
    EXPECT_EQ(config.version, "1.2.20");
    EXPECT_EQ(config.identifier, "com.tarnwick.app");
    // Stops the test here when the list is empty, because front() on an empty vector is undefined.
    ASSERT_EQ(config.windows.size(), 1u);
    const auto& window = config.windows.front();
    EXPECT_EQ(window.label, "main");
    EXPECT_TRUE(window.create);
    EXPECT_EQ(window.url, "index.html");
    EXPECT_EQ(window.title, "Tarnwick");
    EXPECT_EQ(window.width, 1200.0);
    EXPECT_EQ(window.height, 900.0);
    EXPECT_EQ(window.min_width, 1024.0);
    EXPECT_EQ(window.min_height, 700.0);
    EXPECT_TRUE(window.visible && window.decorations && window.resizable);
    EXPECT_EQ(config.security.capabilities, std::vector<std::string>{"default"});
    EXPECT_EQ(context.package.name, "Tarnwick");
    EXPECT_EQ(context.package.package_name, "tarnwick-desktop");
    // The version exists as text in the config and as parsed numbers in the package data; both
    // must agree, here "1.2.20" and 1, 2, 20 with empty remaining parts.
    EXPECT_EQ(context.package.version.to_string(), config.version);
    EXPECT_EQ(context.package.version, (webshell::SemanticVersion{1, 2, 20, "", ""}));
    EXPECT_EQ(context.default_window_icon.width, 32u);
    // Four bytes a pixel: 32 * 32 * 4 = 4096, which also fixes the height at 32.
    EXPECT_EQ(context.default_window_icon.rgba.size(), 4096u);
}

TEST(GeneratedContext, PolicyTextWithTheDefaultHosts) {
    // The literal is compared whole, so the order of directives and hosts and every separator
    // count, not just which sources are allowed.
    EXPECT_EQ(content_security_policy(),
              "default-src 'self'; "
              "script-src 'self' 'unsafe-inline' 'unsafe-eval' blob: https://cdn.jsdelivr.net "
              "https://challenges.tarnwick.invalid; "
              "style-src 'self' 'unsafe-inline' https://cdn.jsdelivr.net https://fonts.googleapis.com; "
              "img-src 'self' data: blob: https:; "
              "font-src 'self' data: https://cdn.jsdelivr.net https://fonts.gstatic.com; "
              "connect-src 'self' https: wss: ipc: http://ipc.localhost http://localhost:* http://127.0.0.1:* "
              "ws://localhost:* ws://127.0.0.1:*; "
              "worker-src 'self' blob: https://cdn.jsdelivr.net; "
              "child-src 'self' blob:; "
              "frame-src 'self' app://reports https://challenges.tarnwick.invalid https://reports.tarnwick.invalid "
              "http://localhost:* http://127.0.0.1:*; "
              "object-src 'none'; base-uri 'self'; form-action 'self'; frame-ancestors 'none'");
    EXPECT_EQ(generate_context(nullptr).config.security.content_security_policy, content_security_policy());
}

TEST(GeneratedContext, TheReportAppPolicyRunsOnlyItsOwnScriptsAndIsFramedByTheMainPageAlone) {
    // Unlike the main policy, script-src has neither 'unsafe-inline' nor 'unsafe-eval', and
    // frame-ancestors names the main page's origin instead of 'none'.
    EXPECT_EQ(report_app_policy(),
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
              "img-src 'self' data: http: https:; font-src 'self' data:; "
              "connect-src 'self' https: http://localhost:* http://127.0.0.1:*; "
              "object-src 'none'; base-uri 'self'; form-action 'self'; frame-ancestors app://localhost");
    EXPECT_EQ(generate_context(nullptr).config.security.report_app_policy, report_app_policy());
}

TEST(GeneratedContext, FacilitySettingsKeepThePlaceholdersAndTheSafeKeyDefault) {
    auto context = generate_context(nullptr);
    const auto& plugins = context.config.plugins;
    // Compares the serialized JSON, so an extra key or a second scheme fails as well.
    EXPECT_EQ(plugins.at("deep-link").dump(), R"({"desktop":{"schemes":["tarnwick"]}})");
    const auto& updater = plugins.at("updater");
    ASSERT_EQ(updater.at("endpoints").size(), 1u);
    // The double braces must come through untouched: they are placeholders still to be filled, not
    // values known when the context is generated.
    EXPECT_EQ(updater.at("endpoints")[0],
              "https://download.tarnwick.invalid/v1/update/{{target}}/{{arch}}/{{current_version}}");
    // No key is compiled in unless a release build sets one: installs are then refused.
    EXPECT_EQ(updater.at("pubkey"), "");
}

}  // namespace
}  // namespace tarnwick_desktop_lib
