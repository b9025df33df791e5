#pragma once
// Stopping the backend: on SIGINT, on window close and at exit.
#include "core/app.h"
#include "sidecar/app_state.h"

namespace tarnwick_desktop_lib::sidecar {

// Ends leftover backend processes of this installation.
void kill_lingering_backends();

// Runs on the "ctrl-c" thread once SIGINT arrived; ends the process with status 0.
[[noreturn]] void on_termination_signal(const SharedAppState& state);

// The first call stops the backend; later calls only log their first line.
void cleanup_backend(const webshell::App& app);

}  // namespace tarnwick_desktop_lib::sidecar
