#include "local_data/reset_local_data.h"

#include <memory>
#include <string>

#include "app_lock/app_lock_state.h"
#include "core/console.h"
#include "core/log.h"
#include "core/task_runtime.h"
#include "local_data/path_removal.h"
#include "local_data/reset_paths.h"
#include "local_data/webview_storage.h"
#include "secure_storage/keychain.h"
#include "sidecar/app_state.h"
#include "sidecar/backend_start.h"
#include "sidecar/backend_stop.h"
#include "shell_module/install_coordinator.h"
#include "sidecar/reset_flag.h"

namespace tarnwick_desktop_lib::local_data {
namespace {

struct ResetRun {
    webshell::AppHandle app;
    std::function<void(webshell::Status)> done;
    bool was_unlocked = false;
    ResetPaths paths;
};
using RunPtr = std::shared_ptr<ResetRun>;

std::string join_failures(const std::vector<std::string>& failures) {
    std::string joined;
    for (const auto& failure : failures) {
        if (!joined.empty()) {
            joined += "; ";
        }
        joined += failure;
    }
    return joined;
}

// A failed reset lets backend starts through again and brings back the
// backend it stopped, unless the program was locked (then it had none).
void fail_reset(const RunPtr& run, std::string text) {
    sidecar::reset_in_progress().store(false);
    if (run->was_unlocked) {
        if (auto state = sidecar::try_app_state(*run->app)) {
            if (auto started = sidecar::start_backend(run->app, state); !started) {
                webshell::print_error_line("[ERROR] reset_local_data: could not restart the backend: " +
                                           started.error().message);
            }
        }
    }
    run->done(webshell::fail(std::move(text)));
}

void finish_reset(const RunPtr& run) {
    webshell::log(webshell::LogLevel::Info, "tarnwick_auth", "reset_local_data: completed, restarting");
    if (auto restarted = run->app->request_restart(); !restarted) {
        // Everything is already gone; the next start is a first start either way.
        webshell::print_error_line("[ERROR] reset_local_data: could not restart: " + restarted.error().message);
    }
    // The flag stays set: no backend may start on the emptied directories
    // before this process is gone.
    run->done(webshell::ok());
}

void delete_and_clear(const RunPtr& run) {
    auto data_failures = [&] {
        // A mongosh install writing into its directory is stopped first and
        // no new one starts until the directory is gone.
        auto removal = shell_module::InstallCoordinator::shared().hold_for_removal();
        return run_reset_worker(run->paths.data_paths);
    }();
    if (!data_failures) {
        return fail_reset(run, data_failures.error().message);
    }
    if (!data_failures->empty()) {
        return fail_reset(run, kDataNotDeletedPrefix + join_failures(*data_failures));
    }

    if (auto cleared = clear_webview_storage(*run->app); !cleared) {
        webshell::print_error_line("[WARN] reset_local_data: could not clear webview storage: " +
                                   cleared.error().message);
        return fail_reset(run, kWorkspaceNotClearedText);
    }

    int keychain_failures = 0;
    for (std::string_view key : kResetKeychainKeys) {
        if (!secure_storage::keychain_delete(*run->app, key)) {
            ++keychain_failures;
        }
    }
    if (keychain_failures > 0) {
        webshell::print_error_line("[WARN] reset_local_data: " + std::to_string(keychain_failures) +
                                   " keychain item(s) could not be deleted");
        return fail_reset(run, kSignInNotRemovedText);
    }

    // The app lock goes last, so a reset that stops early leaves it in place.
    auto lock_failures = run_reset_worker(run->paths.lock_paths);
    if (!lock_failures) {
        return fail_reset(run, lock_failures.error().message);
    }
    if (!lock_failures->empty()) {
        return fail_reset(run, kLockNotRemovedPrefix + join_failures(*lock_failures));
    }
    app_lock::reset_app_lock_state(*run->app);

    webshell::TaskRuntime::shared().after(webshell::timing(kRestartDelay), [run] { finish_reset(run); });
}

void begin_reset(const RunPtr& run) {
    if (sidecar::reset_in_progress().exchange(true)) {
        // The flag belongs to the reset that is running.
        run->done(webshell::fail(kAlreadyRunningText));
        return;
    }
    // Only recorded: the reset must also work for a forgotten password.
    run->was_unlocked = app_lock::require_unlocked(*run->app).has_value();

    const auto& paths = run->app->paths();
    auto config_dir = paths.app_config_dir();
    if (!config_dir) {
        return fail_reset(run, kFoldersNotFoundPrefix + config_dir.error().message);
    }
    auto data_dir = paths.app_data_dir();
    if (!data_dir) {
        return fail_reset(run, kFoldersNotFoundPrefix + data_dir.error().message);
    }
    auto built = build_reset_paths(*config_dir, *data_dir, run->app->context().config.identifier);
    if (!built) {
        return fail_reset(run, built.error().message);
    }
    run->paths = std::move(*built);

    if (auto stopped = sidecar::terminate_backend(*run->app); !stopped) {
        webshell::print_error_line("[WARN] reset_local_data: could not stop the backend: " + stopped.error().message);
    }
    webshell::TaskRuntime::shared().after(webshell::timing(kStopSettle), [run] { delete_and_clear(run); });
}

}  // namespace

void start_reset(webshell::AppHandle app, std::function<void(webshell::Status)> done) {
    auto run = std::make_shared<ResetRun>();
    run->app = std::move(app);
    run->done = std::move(done);
    webshell::TaskRuntime::shared().spawn([run] { begin_reset(run); });
}

void reset_local_data(webshell::Invoke call) {
    start_reset(call.app, [responder = call.responder](webshell::Status outcome) {
        if (outcome) {
            responder.resolve(nullptr);
        } else {
            responder.reject(outcome.error().message);
        }
    });
}

}  // namespace tarnwick_desktop_lib::local_data
