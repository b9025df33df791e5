/*
 * Builds the record the application starts from: configuration, package data, assets, icon and
 * permissions. generate_context fills it in one pass from compiled-in constants, and the two
 * policy functions supply the content security texts for the main pages and the report
 * application. Only the assets come from the caller.
 */
#include "lib/generated_context.h"

#include <span>

#include "capabilities/capability.h"
#include "core/panic.h"
#include "lib/app_icon.h"
#include "product_settings.h"

namespace tarnwick_desktop_lib {

namespace {

// Expects a bare host with no scheme and no trailing slash, since callers append a space or a path
// that begins with "/".
std::string https(const char* host) { return std::string("https://") + host; }

// Puts "; " between directives but not at either end: "a" and "b" give "a; b", and an empty span
// gives an empty string.
std::string joined_policy(std::span<const std::string> directives) {
    std::string policy;
    for (const auto& directive : directives) {
        if (!policy.empty()) {
            policy += "; ";
        }
        policy += directive;
    }
    return policy;
}

webshell::WindowSettings main_window_settings() {
    webshell::WindowSettings window;
    window.label = kMainWindowLabel;
    window.create = true;
    window.url = "index.html";
    window.title = kProductName;
    window.width = 1200.0;
    window.height = 900.0;
    window.min_width = 1024.0;
    window.min_height = 700.0;
    return window;
}

}  // namespace

std::string content_security_policy() {
    using namespace product;
    // Each element is one whole directive. The spaces around the joined hosts are needed, because
    // without them two sources would fuse into one that matches neither.
    const std::string directives[] = {
        "default-src 'self'",
        "script-src 'self' 'unsafe-inline' 'unsafe-eval' blob: " + https(kScriptCdnHost) + " " + https(kBotCheckHost),
        "style-src 'self' 'unsafe-inline' " + https(kScriptCdnHost) + " " + https(kFontStylesheetHost),
        "img-src 'self' data: blob: https:",
        "font-src 'self' data: " + https(kScriptCdnHost) + " " + https(kFontFileHost),
        "connect-src 'self' https: wss: ipc: http://ipc.localhost http://localhost:* http://127.0.0.1:* "
        "ws://localhost:* ws://127.0.0.1:*",
        "worker-src 'self' blob: " + https(kScriptCdnHost),
        "child-src 'self' blob:",
        "frame-src 'self' app://reports " + https(kBotCheckHost) + " " + https(kSharedReportsHost) +
            " http://localhost:* http://127.0.0.1:*",
        "object-src 'none'",
        "base-uri 'self'",
        "form-action 'self'",
        "frame-ancestors 'none'",
    };
    return joined_policy(directives);
}

// The report application runs its own scripts only (no eval), talks to the
// cloud service and the local backend, and may be framed by the main page alone.
std::string report_app_policy() {
    const std::string directives[] = {
        "default-src 'self'",
        "script-src 'self'",
        "style-src 'self' 'unsafe-inline'",
        // Pictures follow the report blocks' image rule: web addresses and data images.
        "img-src 'self' data: http: https:",
        "font-src 'self' data:",
        "connect-src 'self' https: http://localhost:* http://127.0.0.1:*",
        "object-src 'none'",
        "base-uri 'self'",
        "form-action 'self'",
        "frame-ancestors app://localhost",
    };
    return joined_policy(directives);
}

webshell::GeneratedContext generate_context(std::shared_ptr<const webshell::AssetProvider> assets) {
    webshell::GeneratedContext context;
    webshell::AppConfiguration& config = context.config;
    config.product_name = kProductName;
    config.version = kVersion;
    config.identifier = kIdentifier;
    config.windows.push_back(main_window_settings());
    config.security.content_security_policy = content_security_policy();
    config.security.report_app_policy = report_app_policy();
    config.security.capabilities = {"default"};
    // install_deep_links gets its schemes from this configuration, so a scheme added here is also
    // registered at set-up.
    config.plugins["deep-link"] = {{"desktop", {{"schemes", {kDeepLinkScheme}}}}};
    // The {{...}} placeholders stay in the endpoint text as they are; nothing is filled in here.
    config.plugins["updater"] = {
        {"endpoints", {https(product::kDownloadHost) + kUpdatePathTemplate}},
        {"pubkey", product::kUpdaterPublicKey},
    };

    // The same constant is kept as text in config.version and parsed here for the package, whose
    // version the About box and get_app_version print. A malformed one panics, as it can only be
    // corrected by a new build.
    auto version = webshell::SemanticVersion::parse(kVersion);
    if (!version) {
        webshell::panic("the compiled-in version is no semantic version");
    }
    context.package = webshell::PackageMetadata{
        .name = kProductName,
        .version = *version,
        .authors = product::kMakerName,
        .description = product::kDescription,
        .package_name = "tarnwick-desktop",
    };
    context.assets = std::move(assets);
    context.default_window_icon = app_icon();
    // The facilities cast this back to CapabilityChecker. With a checker of another type they
    // would fall back to empty grant scopes for files and links.
    context.permissions = capabilities::compiled_checker(product::kWebHost);
    return context;
}

}  // namespace tarnwick_desktop_lib
