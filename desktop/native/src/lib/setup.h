#pragma once
#include "core/app.h"
#include "core/error.h"
#include "sidecar/app_state.h"

namespace tarnwick_desktop_lib {

// The one-time set-up step; runs on the main thread once the window "main" exists.
webshell::Status setup_app(const webshell::AppHandle& app, sidecar::SharedAppState state);

}  // namespace tarnwick_desktop_lib
