/*
 * Carries links opened from the desktop to the pages. install_deep_links starts listening before
 * it registers any scheme, so the listener is in place by the time a registration can bring in a
 * link. An incoming payload then goes through links_from_payload, and on_deep_link emits the first
 * result as a second event, under a different name, for the pages.
 */
#include "lib/deep_links.h"

#include "deep_link/deep_link_state.h"
#include "deep_link/link_rules.h"
#include "lib/window_hooks.h"

#ifdef TARNWICK_TEST_BUILD
#include "core/console.h"
#endif

namespace tarnwick_desktop_lib {

namespace dl = webshell::deep_link;

namespace {
constexpr const char* kDeepLinkEvent = "deep-link";
}  // namespace

std::optional<std::vector<std::string>> links_from_payload(const webshell::Json& payload) {
    webshell::Json list = payload;
    // With exceptions switched off, bad JSON yields a discarded value, which the array test below
    // turns into nullopt.
    if (payload.is_string()) {
        // Surrounding white space is fine; anything after the list is not.
        list = webshell::Json::parse(payload.get<std::string>(), nullptr, false);
    }
    if (!list.is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> links;
    for (const auto& element : list) {
        if (!element.is_string()) {
            return std::nullopt;
        }
        auto url = dl::parse_url(element.get<std::string>());
        if (!url) {
            return std::nullopt;
        }
        links.push_back(url->serialized);
    }
    return links;
}

void on_deep_link(const webshell::AppHandle& app, const webshell::Json& payload) {
    auto links = links_from_payload(payload);
    if (!links || links->empty()) {
        return;
    }
    if (!get_main_window(*app)) {
        return;  // dropped: neither queued nor retried
    }
    (void)app->events().emit(kDeepLinkEvent, webshell::Json(links->front()));
}

webshell::Status install_deep_links(const webshell::AppHandle& app) {
    // Weak, so the hub that holds the listener does not keep its own app alive.
    std::weak_ptr<webshell::App> weak = app;
    app->events().listen(dl::kNewUrlEvent, [weak](const webshell::Json& payload) {
        if (auto strong = weak.lock()) {
            on_deep_link(strong, payload);
        }
    });
#ifdef TARNWICK_TEST_BUILD
    // End-to-end tests see what the pages receive; links only as fingerprints.
    app->events().listen(kDeepLinkEvent, [](const webshell::Json& payload) {
        webshell::print_line("[TEST] deep-link event: " +
                             (payload.is_string() ? dl::fingerprint(payload.get<std::string>()) : payload.dump()));
    });
#endif

    // No configured schemes counts as success; the listener stays installed.
    auto schemes = dl::configured_schemes(app->context().config);
    if (!schemes) {
        return webshell::ok();
    }
    auto where = dl::SchemeRegistration::for_app(*app);
    for (const auto& scheme : *schemes) {
        // Tested inside the loop so that a failed lookup matters only when there is a scheme to
        // register, and the message can name it.
        if (!where) {
            return webshell::fail("could not register the deep-link scheme " + scheme + ": " + where.error().message);
        }
        // Stops at the first failure; schemes registered in earlier rounds are left registered.
        if (auto registered = dl::register_scheme(scheme, *where); !registered) {
            return webshell::fail("could not register the deep-link scheme " + scheme + ": " +
                                  registered.error().message);
        }
    }
    return webshell::ok();
}

}  // namespace tarnwick_desktop_lib
