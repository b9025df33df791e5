/*
 * Restarts the backend on request by running a full stop and then a start. The stop flag is set
 * first, so the end of the old process does not schedule an automatic restart of its own, and a
 * successful start clears it again. Zeroing the counter gives the new process the full number of
 * automatic restarts.
 */
#include "core/console.h"
#include "sidecar/backend_start.h"
#include "sidecar/backend_stop.h"

namespace tarnwick_desktop_lib::sidecar {

using webshell::print_error_line;
using webshell::print_line;

webshell::Result<std::string> restart_backend(const webshell::AppHandle& app) {
    print_line("[INFO] Backend restart requested");
    SharedAppState state = try_app_state(*app);
    if (!state) {
        return webshell::fail(kNoApplicationStateText);
    }
    if (auto guard = state->lock()) {
        (*guard)->termination_requested = true;
        (*guard)->restart_attempts = 0;
    }
    // Having no process to stop also counts as success, and an error is only logged, so the start
    // below is tried either way.
    if (auto terminated = terminate_backend(*app); terminated) {
        print_line("[INFO] Existing backend terminated successfully");
    } else {
        print_line("[WARN] No backend to terminate or error: " + terminated.error().message);
    }
    if (auto started = start_backend(app, state); !started) {
        print_error_line("[ERROR] Failed to restart backend: " + started.error().message);
        return webshell::fail("Failed to restart backend: " + started.error().message);
    }
    return std::string(kRestartedText);
}

}  // namespace tarnwick_desktop_lib::sidecar
