#pragma once
// The backend commands the front-end calls. Each body answers its call once.
#include "core/invoke.h"

namespace tarnwick_desktop_lib::backend_module {

inline constexpr const char* kBackendStartingText = "Backend is starting, please wait";
inline constexpr const char* kBackendNotStartedText = "Backend not started";

// Answered inline: the unlock gate and the state lock first, then the port.
void get_port(webshell::Invoke call);
// The running backend's launch secret, answered like get_port.
void get_backend_secret(webshell::Invoke call);
// Its own task: the backend program's BinaryStatus.
void check_backend_binary(webshell::Invoke call);
// Synchronous.
void terminate_backend(webshell::Invoke call);
void restart_backend(webshell::Invoke call);

}  // namespace tarnwick_desktop_lib::backend_module
