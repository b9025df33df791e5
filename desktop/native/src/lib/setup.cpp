#include "lib/setup.h"

#include "lib/window_hooks.h"

namespace tarnwick_desktop_lib {

webshell::Status setup_app(const webshell::AppHandle& app, sidecar::SharedAppState state) {
    if (auto window = get_main_window(*app)) {
        if (auto shown = window->show(); !shown) {
            return shown;
        }
    }
    state.reset();
    return webshell::ok();
}

}  // namespace tarnwick_desktop_lib
