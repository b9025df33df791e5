// Stand-in until the backend supervisor's start is part of the build: the
// unlock reports that no backend could be started instead of claiming one was.
#include "app_lock/backend_after_unlock.h"

#include "core/console.h"
#include "sidecar/app_state.h"

namespace tarnwick_desktop_lib::app_lock {

void start_backend_after_unlock(const webshell::AppHandle& app) {
    if (!sidecar::try_app_state(*app)) {
        return;
    }
    webshell::print_error_line(
        "[ERROR] Failed to start Python backend after unlock: the backend supervisor is not part of this build");
}

}  // namespace tarnwick_desktop_lib::app_lock
