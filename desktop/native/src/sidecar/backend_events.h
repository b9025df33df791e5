#pragma once
// The backend events the front-end listens to, one emit per event. Emitting
// only queues, so each may be called while the AppState mutex is held.
#include <cstdint>
#include <string_view>

#include "core/app.h"
#include "core/error.h"

namespace tarnwick_desktop_lib::sidecar {

inline constexpr std::string_view kBackendReadyEvent = "backend-ready";
inline constexpr std::string_view kBackendNotFoundEvent = "backend-not-found";
inline constexpr std::string_view kBackendTerminatedEvent = "backend-terminated";
inline constexpr std::string_view kBackendRestartingEvent = "backend-restarting";
inline constexpr std::string_view kBackendRestartFailedEvent = "backend-restart-failed";
inline constexpr std::string_view kBackendErrorEvent = "backend-error";

inline constexpr const char* kWatchdogErrorText =
    "Backend did not start within 20 seconds. Restart the backend to retry.";

webshell::Status emit_backend_ready(webshell::App& app, uint16_t port);
webshell::Status emit_backend_not_found(webshell::App& app);
webshell::Status emit_backend_terminated(webshell::App& app, int32_t code);
webshell::Status emit_backend_restarting(webshell::App& app, uint32_t attempt);
webshell::Status emit_backend_restart_failed(webshell::App& app, uint32_t attempts);
webshell::Status emit_backend_error(webshell::App& app, std::string_view text);

}  // namespace tarnwick_desktop_lib::sidecar
