#pragma once
// Starting the backend program.
#include <mutex>

#include "core/app.h"
#include "core/error.h"
#include "core/timings.h"
#include "sidecar/app_state.h"

namespace tarnwick_desktop_lib::sidecar {

// Where each started backend finds its launch secret. The environment, unlike the command line, is
// readable only by the same user.
inline constexpr const char* kBackendSecretVariable = "TARNWICK_BACKEND_SECRET";

// Returns once the process is spawned (or is already running or starting, or
// the program is missing); never waits for the port. Starts are serialised:
// a second caller waits for the first and then finds it running or starting.
webshell::Status start_python_backend(const webshell::AppHandle& app, const SharedAppState& state);
inline webshell::Status start_backend(const webshell::AppHandle& app, const SharedAppState& state) {
    return start_python_backend(app, state);
}

// Held across a whole start, and by the stops while they take the process, so
// a stop never misses a process that a start is about to store.
std::timed_mutex& backend_start_lock();

}  // namespace tarnwick_desktop_lib::sidecar
