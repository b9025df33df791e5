#pragma once
#include "core/error.h"
#include "sidecar/app_state.h"

namespace tarnwick_desktop_lib {

// Installs the handler of SIGINT, SIGTERM and SIGHUP (it only posts a
// semaphore) and starts the "ctrl-c" thread that waits on it and then runs
// on_termination_signal.
webshell::Status install_termination_handler(sidecar::SharedAppState state);

}  // namespace tarnwick_desktop_lib
