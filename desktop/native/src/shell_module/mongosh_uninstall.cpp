/*
 * Deletes the mongosh directory behind the unlock gate and reports through a callback. The answers
 * that need no deletion are given at once on the caller's thread; otherwise a shared Removal
 * carries the path, the callback and the hold from one timer task to the next.
 */
#include "shell_module/mongosh_uninstall.h"

#include <memory>
#include <sys/stat.h>

#include "core/task_runtime.h"
#include "shell_module/install_coordinator.h"
#include "shell_module/mongosh_status.h"
#include "shell_module/unlock_gate.h"

namespace tarnwick_desktop_lib::shell_module {

namespace fs = std::filesystem;

namespace {

struct Removal {
    fs::path dir;
    UninstallDone done;
    std::shared_ptr<RemovalHold> hold;
    int attempt = 0;
};

void attempt_removal(std::shared_ptr<Removal> removal) {
    ++removal->attempt;
    std::error_code error;
    fs::remove_all(removal->dir, error);
    if (!error) {
        // The hold is released before the callback runs, so work started from the callback does
        // not meet it.
        removal->hold.reset();
        removal->done(BinaryStatus{false, std::nullopt});
        return;
    }
    if (removal->attempt >= kRemovalAttempts) {
        removal->hold.reset();
        removal->done(webshell::fail(std::string(kRemovalFailedText) + ": " + error.message()));
        return;
    }
    // The lambda's copy of the pointer keeps the state alive between attempts. Ten failures mean
    // nine pauses, about 2.7 seconds at the default delay.
    webshell::TaskRuntime::shared().after(webshell::timing(kRemovalRetryDelay),
                                          [removal] { attempt_removal(removal); });
}

}  // namespace

void uninstall_mongosh(const webshell::AppHandle& app, UninstallDone done) {
    if (auto gate = pass_unlock_gate(*app); !gate) {
        done(std::unexpected(gate.error()));
        return;
    }
    auto dir = mongosh_dir(*app);
    if (!dir) {
        done(std::unexpected(dir.error()));
        return;
    }
    struct stat st{};
    if (::stat(dir->c_str(), &st) != 0) {
        done(BinaryStatus{false, std::nullopt});
        return;
    }
    auto removal = std::make_shared<Removal>();
    removal->dir = *dir;
    removal->done = std::move(done);
    removal->hold = std::make_shared<RemovalHold>(InstallCoordinator::shared().hold_for_removal());
    attempt_removal(std::move(removal));
}

}  // namespace tarnwick_desktop_lib::shell_module
