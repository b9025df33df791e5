#pragma once
// Starting the backend program (implemented by the backend supervisor).
#include "core/app.h"
#include "core/error.h"
#include "sidecar/app_state.h"

namespace tarnwick_desktop_lib::sidecar {

// Returns once the process is spawned (or is already running or starting, or
// the program is missing); never waits for the port.
webshell::Status start_python_backend(const webshell::AppHandle& app, const SharedAppState& state);

}  // namespace tarnwick_desktop_lib::sidecar
