#pragma once
// Removing the mongosh directory: up to ten attempts, 300 ms apart, the pauses
// waited for on the runtime's timers rather than on a held thread.
#include <filesystem>
#include <functional>
#include <system_error>

#include "core/app.h"
#include "core/error.h"
#include "core/timings.h"
#include "shell_module/binary_status.h"

namespace tarnwick_desktop_lib::shell_module {

inline constexpr webshell::TimingKey kRemovalRetryDelay{"shell_module.uninstall_retry_delay",
                                                        std::chrono::milliseconds(300)};
inline constexpr int kRemovalAttempts = 10;
inline constexpr const char* kRemovalFailedText =
    "Failed to remove mongosh directory (close any open shell tabs and try again)";

using UninstallDone = std::function<void(webshell::Result<BinaryStatus>)>;

// Calls `done` once, possibly from a timer task, with {installed: false, path: null}
// or the removal error. An absent directory counts as removed.
void uninstall_mongosh(const webshell::AppHandle& app, UninstallDone done);

}  // namespace tarnwick_desktop_lib::shell_module
