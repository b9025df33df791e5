#include "lib/setup.h"

#include <thread>

#include "lib/deep_links.h"
#include "lib/desktop_integration.h"
#include "lib/window_hooks.h"

namespace tarnwick_desktop_lib {

webshell::Status setup_app(const webshell::AppHandle& app, sidecar::SharedAppState state) {
    if (auto window = get_main_window(*app)) {
        if (auto shown = window->show(); !shown) {
            return shown;
        }
    }
    // Deep links (stand-in until the set-up step's full version lands; keep that one's).
    if (auto registered = install_deep_links(app); !registered) return registered;
    // Application-image integration (stand-in, as above).
    std::thread(desktop_integration_thread, app).detach();
    state.reset();
    return webshell::ok();
}

}  // namespace tarnwick_desktop_lib
