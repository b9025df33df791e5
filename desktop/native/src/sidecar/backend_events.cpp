/*
 * Gives each backend event a typed function, so a caller passes just the payload and gets the
 * emit's status back unchanged. Nothing is logged or retried at this level; the caller decides
 * whether a failed emit matters.
 */
#include "sidecar/backend_events.h"

#include <string>

namespace tarnwick_desktop_lib::sidecar {

webshell::Status emit_backend_ready(webshell::App& app, uint16_t port) {
    return app.events().emit(kBackendReadyEvent, port);
}

// This event carries no data of its own, so a constant true fills the payload.
webshell::Status emit_backend_not_found(webshell::App& app) { return app.events().emit(kBackendNotFoundEvent, true); }

webshell::Status emit_backend_terminated(webshell::App& app, int32_t code) {
    return app.events().emit(kBackendTerminatedEvent, code);
}

webshell::Status emit_backend_restarting(webshell::App& app, uint32_t attempt) {
    return app.events().emit(kBackendRestartingEvent, attempt);
}

webshell::Status emit_backend_restart_failed(webshell::App& app, uint32_t attempts) {
    return app.events().emit(kBackendRestartFailedEvent, attempts);
}

// The view is copied into an owning string, so the payload does not depend on how long the
// caller's text lives.
webshell::Status emit_backend_error(webshell::App& app, std::string_view text) {
    return app.events().emit(kBackendErrorEvent, std::string(text));
}

}  // namespace tarnwick_desktop_lib::sidecar
