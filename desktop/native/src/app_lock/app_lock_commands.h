#pragma once
// The five app-lock commands. Each body runs as its own task; its app-lock
// work runs on the blocking pool under the app-lock mutex, and what must
// happen outside that mutex (audit record, backend start, event) follows.
#include <string>

#include "app_lock/app_lock_state.h"
#include "core/app.h"
#include "core/error.h"
#include "core/invoke.h"

namespace tarnwick_desktop_lib::app_lock {

inline constexpr const char* kAlreadyOnText = "App lock is already on.";
inline constexpr const char* kSamePasswordText = "The new password must be different from the current one.";
inline constexpr const char* kUnlockAuditRecord = "app_lock: unlocked";

// The blocking bodies, each holding the app-lock mutex from its first test to its last assignment.
webshell::Result<AppLockStatus> app_lock_status_blocking(webshell::App& app);
webshell::Status app_lock_enable_blocking(webshell::App& app, const std::string& password);
webshell::Status app_lock_disable_blocking(webshell::App& app, const std::string& current_password);
webshell::Status app_lock_change_blocking(webshell::App& app, const std::string& current_password,
                                          const std::string& new_password);
// True when this call unlocked a locked run.
webshell::Result<bool> app_lock_unlock_blocking(webshell::App& app, const std::string& password);

void app_lock_status(webshell::Invoke call);
void app_lock_enable(webshell::Invoke call);
void app_lock_disable(webshell::Invoke call);
void app_lock_change(webshell::Invoke call);
void app_lock_unlock(webshell::Invoke call);

}  // namespace tarnwick_desktop_lib::app_lock
