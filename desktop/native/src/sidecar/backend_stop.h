#pragma once
// Stopping the backend: on request, on window close and at exit, and on a
// termination signal (SIGINT, SIGTERM, SIGHUP).
// Each stop sets the stop flags first so the termination handling does not
// restart the process.
#include <string>

#include "core/app.h"
#include "core/error.h"
#include "core/timings.h"
#include "sidecar/app_state.h"
#include "sidecar/backend_sweep.h"

namespace tarnwick_desktop_lib::sidecar {

// How long a termination signal waits for a start under way to store its process.
inline constexpr webshell::TimingKey kSignalWaitForStart{"sidecar.signal_wait_for_start", std::chrono::seconds(5)};

inline constexpr const char* kTerminatedText = "Backend terminated successfully";
inline constexpr const char* kTerminatedWithFallbackText = "Backend terminated with fallback method";
inline constexpr const char* kNothingToTerminateText = "No active backend process to terminate";
inline constexpr const char* kStateNotAvailableText = "Backend state not available";
inline constexpr const char* kRestartedText = "Backend restarted successfully";
inline constexpr const char* kNoApplicationStateText = "Failed to get application state";

// Ok: one of the three texts above; Err: "Backend state not available" or
// "Failed to terminate backend: {poison}".
webshell::Result<std::string> terminate_backend(webshell::App& app);

// Ok "Backend restarted successfully"; Err "Failed to get application state"
// or "Failed to restart backend: {error}".
webshell::Result<std::string> restart_backend(const webshell::AppHandle& app);

// Runs on the "ctrl-c" thread once a termination signal arrived; ends the process with status 0.
[[noreturn]] void on_termination_signal(const SharedAppState& state);

// The first call stops the backend; later calls only log their first line.
void cleanup_backend(const webshell::App& app);

}  // namespace tarnwick_desktop_lib::sidecar
