#include "deep_link_facility.h"

#include "link_rules.h"

#ifdef TARNWICK_TEST_BUILD
#include <cstdlib>

#include "core/console.h"
#include "core/main_thread.h"
#endif

namespace webshell::deep_link {

namespace {
#ifdef TARNWICK_TEST_BUILD
// End-to-end tests ask get_current the way a page would, once the run loop
// turns, and read the answer from one line (links only as fingerprints).
void probe_current_link(ShellApp& app, DeepLinkFacility& facility) {
    if (std::getenv("TARNWICK_TEST_DEEP_LINK_PROBE") == nullptr) {
        return;
    }
    AppHandle handle = app.shared_from_this();
    post_to_main([handle, &facility] {
        Invoke call{.command = "plugin:deep-link|get_current",
                    .args = Json::object(),
                    .window_label = "main",
                    .app = handle,
                    .responder = InvokeResponder([](bool success, const Json& value) {
                        std::string text = success ? "" : "error ";
                        if (value.is_array()) {
                            for (const auto& url : value) {
                                text += "[" + fingerprint(url.get<std::string>()) + "]";
                            }
                        } else {
                            text += value.dump();
                        }
                        print_line("[TEST] get_current: " + text);
                    })};
        facility.handle_command("get_current", call);
    });
}
#endif
}  // namespace

Status DeepLinkFacility::initialize(ShellApp& app) {
    state_ = std::make_shared<DeepLinkState>(configured_schemes(app.context().config));
    app.state().manage<DeepLinkState>(state_);
    if (state_->accept_launch_args(app.launch_args())) {
        // A restart (data reset, update) must not hand the old process's
        // link, and its one-time code, to the new one.
        app.set_restart_args({app.launch_args().front()});
    }
#ifdef TARNWICK_TEST_BUILD
    probe_current_link(app, *this);
#endif
    return ok();
}

bool DeepLinkFacility::handle_command(std::string_view command, Invoke& call) {
    if (command != "get_current") {
        return false;
    }
    call.responder.resolve(state_->current_reply());
    return true;
}

}  // namespace webshell::deep_link
