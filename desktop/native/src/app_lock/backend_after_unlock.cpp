/*
 * Starts the Python backend once an unlock has succeeded. Nothing is returned to the caller: an
 * unregistered state ends the call silently, and a failed start is only printed.
 */
#include "app_lock/backend_after_unlock.h"

#include "core/console.h"
#include "sidecar/app_state.h"
#include "sidecar/backend_start.h"

namespace tarnwick_desktop_lib::app_lock {

void start_backend_after_unlock(const webshell::AppHandle& app) {
    auto state = sidecar::try_app_state(*app);
    if (!state) {
        return;
    }
    if (auto started = sidecar::start_python_backend(app, state); !started) {
        webshell::print_error_line("[ERROR] Failed to start Python backend after unlock: " + started.error().message);
    }
}

}  // namespace tarnwick_desktop_lib::app_lock
