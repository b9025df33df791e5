#include "lib/second_instance.h"

#include "core/main_thread.h"
#include "deep_link/deep_link_state.h"
#include "lib/window_hooks.h"

#ifdef TARNWICK_TEST_BUILD
#include "core/console.h"
#endif

namespace tarnwick_desktop_lib {

namespace {
void bring_main_window_to_front(const webshell::App& app) {
    auto window = get_main_window(app);
    if (!window) {
        return;
    }
    // Focus is asked for even when showing failed; both failures are dropped.
    (void)window->show();
    (void)window->set_focus();
#ifdef TARNWICK_TEST_BUILD
    webshell::print_line("[TEST] main window shown and focused");
#endif
}
}  // namespace

void on_second_instance(const webshell::AppHandle& app, std::vector<std::string> args, std::string) {
    if (auto deep_links = app->try_state<webshell::deep_link::DeepLinkState>()) {
        deep_links->accept_args(args, app->events());
    }
    // A link reaches the pages as two queued events ("deep-link://new-url",
    // then the listener's "deep-link"), each delivered by its own posted
    // flush. Bringing the window up two posts later keeps "deep-link" first.
    std::weak_ptr<webshell::App> weak = app;
    webshell::post_to_main([weak] {
        webshell::post_to_main([weak] {
            if (auto strong = weak.lock()) {
                bring_main_window_to_front(*strong);
            }
        });
    });
}

}  // namespace tarnwick_desktop_lib
