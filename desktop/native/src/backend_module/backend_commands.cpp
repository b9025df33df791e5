/*
 * Answers the front-end's calls about the backend process: its port, its secret, the state of its
 * program file, and stopping or restarting it. The port and secret commands share one routine that
 * reads the shared state under its lock, while the others hand the work to the sidecar functions
 * and pass on the result. Each path through a command resolves or rejects the call exactly once,
 * with the error's message as the rejection.
 */
#include "backend_module/backend_commands.h"

#include <string>

#include "app_lock/app_lock_state.h"
#include "sidecar/app_state.h"
#include "sidecar/backend_program.h"
#include "sidecar/backend_stop.h"

namespace tarnwick_desktop_lib::backend_module {

namespace {

std::string state_not_managed_message(std::string_view command) {
    return "state not managed for field `state` on command `" + std::string(command) +
           "`. You must call `.manage()` before using this command";
}

void answer(const webshell::Invoke& call, const webshell::Result<std::string>& result) {
    if (result) {
        call.responder.resolve(*result);
    } else {
        call.responder.reject(result.error().message);
    }
}

}  // namespace

namespace {

// get_port and get_backend_secret answer alike: the unlock gate and the state lock first, and the
// secret only beside a published port, so the page never holds one without the other.
void answer_running(const webshell::Invoke& call, bool with_secret) {
    // The gate is evaluated first but reported late: a missing state or a failed lock is the
    // answer even while the app is locked.
    webshell::Status gate = app_lock::require_unlocked(*call.app);
    sidecar::SharedAppState state = sidecar::try_app_state(*call.app);
    if (!state) {
        call.responder.reject(state_not_managed_message(call.command));
        return;
    }
    auto guard = sidecar::lock_app_state(state);
    if (!guard) {
        call.responder.reject(guard.error().message);
        return;
    }
    // The fields are copied under one lock, so port and secret belong to the same moment, and the
    // lock is released before the responder runs.
    const uint16_t port = (*guard)->port;
    const bool starting = (*guard)->starting;
    std::string secret = with_secret ? (*guard)->secret : std::string();
    guard->unlock();
    if (!gate) {
        // A closed gate wins over the backend's state, so a locked app reveals neither a port nor
        // whether the backend is starting. Port 0 means none is published.
        call.responder.reject(gate.error().message);
    } else if (port != 0) {
        if (with_secret) {
            call.responder.resolve(std::move(secret));
        } else {
            call.responder.resolve(port);
        }
    } else if (starting) {
        call.responder.reject(kBackendStartingText);
    } else {
        call.responder.reject(kBackendNotStartedText);
    }
}

}  // namespace

void get_port(webshell::Invoke call) { answer_running(call, false); }

void get_backend_secret(webshell::Invoke call) { answer_running(call, true); }

// The value is a status object rather than a string, so it cannot go through answer.
void check_backend_binary(webshell::Invoke call) {
    auto status = sidecar::backend_binary_status(*call.app);
    if (status) {
        call.responder.resolve(std::move(*status));
    } else {
        call.responder.reject(status.error().message);
    }
}

void terminate_backend(webshell::Invoke call) { answer(call, sidecar::terminate_backend(*call.app)); }

void restart_backend(webshell::Invoke call) { answer(call, sidecar::restart_backend(call.app)); }

}  // namespace tarnwick_desktop_lib::backend_module
