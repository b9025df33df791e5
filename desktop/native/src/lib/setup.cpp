#include "lib/setup.h"

#include <system_error>
#include <thread>

#include "app_lock/app_lock_state.h"
#include "core/console.h"
#include "core/panic.h"
#include "lib/about.h"
#include "diagnostics/audit_log.h"
#include "lib/deep_links.h"
#include "desktop_integration/desktop_integration.h"
#include "lib/menu.h"
#include "diagnostics/panic_log.h"
#include "lib/window_hooks.h"
#include "sidecar/backend_start.h"
#include "sidecar/backend_sweep.h"
#include "updates/update_loop.h"
#ifdef TARNWICK_TEST_BUILD
#include "lib/test_switches.h"
#endif

namespace tarnwick_desktop_lib {

namespace {

constexpr const char* kDiagnosticsFailed = "Could not initialize native diagnostics: ";
constexpr const char* kMenuFailed = "Error creating application menu: ";
constexpr const char* kBackendFailed = "Error starting Python backend: ";
constexpr const char* kBackendWaitsForUnlock = "[INFO] App lock is on; the local backend starts after unlock.";

// An unnamed thread with the default stack, detached at once. A panic in its
// body is reported like any other and ends only that thread.
webshell::Status start_detached_thread(const char* what, std::function<void()> body) {
    try {
        std::thread([body = std::move(body)] { webshell::run_catching_panics(body); }).detach();
        return webshell::ok();
    } catch (const std::system_error& error) {
        return webshell::fail(std::string("failed to start the ") + what + " thread: " + error.what());
    }
}

// Step 1: the app-lock state, registered before anything can ask the unlock
// gate. Answers whether the backend may start now (no master password set).
bool load_and_register_app_lock_state(const webshell::AppHandle& app) {
    auto lock_state = app_lock::load_app_lock_state(*app);
    auto status = app_lock::current_lock_status(*lock_state);
    // A damaged state counts as locked: the backend then waits for an unlock.
    bool unlocked = status && status->unlocked;
    app->state().manage<app_lock::AppLockState>(lock_state);
    return unlocked;
}

}  // namespace

webshell::Status setup_app(const webshell::AppHandle& app, sidecar::SharedAppState state) {
    // 1. App lock.
    bool backend_may_start = load_and_register_app_lock_state(app);

    // 2. Native panic hook, only when the log directory resolves (silently skipped otherwise).
    if (auto log_dir = app->paths().app_log_dir()) {
        diagnostics::install_native_panic_hook(*log_dir);
    }

    // 3. Audit log.
    if (auto added = diagnostics::auth_audit_log(*app); !added) {
        webshell::print_error_line(kDiagnosticsFailed + added.error().message);
    }

    // 4. Main window: shown, not focused.
    if (auto window = get_main_window(*app)) {
        if (auto shown = window->show(); !shown) {
            return shown;
        }
    }

    // 5, 6. Menu, and its handler whether or not the menu could be set.
    if (auto menu = install_app_menu(app, build_about_metadata(*app)); !menu) {
        webshell::print_error_line(kMenuFailed + menu.error().message);
    }
    register_menu_event_handler(app);

    // 7. Deep links: the listener, then every configured scheme; a failure is fatal.
    if (auto registered = install_deep_links(app); !registered) {
        return registered;
    }

    // 8. Desktop integration of an application image.
    if (auto started = start_detached_thread("desktop-integration", [app] { desktop_integration::desktop_integration_thread(app); });
        !started) {
        return started;
    }

    // A backend that a killed earlier run left behind would hold on to the
    // backend's files; this run is the only instance, so it is ours to end.
    sidecar::sweep_leftover_backends(*app);

    // 9. Backend, unless the app lock holds it back (the first unlock starts it then).
    if (backend_may_start) {
        if (auto started = sidecar::start_python_backend(app, state); !started) {
            webshell::print_error_line(kBackendFailed + started.error().message);
        }
    } else {
        webshell::print_line(kBackendWaitsForUnlock);
    }

    // 10. Background update checks.
    if (auto started = start_detached_thread("background update", [app] { updates::background_update_loop(app); });
        !started) {
        return started;
    }

#ifdef TARNWICK_TEST_BUILD
    arm_test_switches(app);
#endif

    // 11. The captured handle is released here; the managed clone lives on.
    state.reset();
    return webshell::ok();
}

}  // namespace tarnwick_desktop_lib
