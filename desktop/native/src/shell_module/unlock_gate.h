#pragma once
// The one place the mongosh commands pass the app's unlock gate.
#include "core/app.h"
#include "core/error.h"

namespace tarnwick_desktop_lib::shell_module {

webshell::Status pass_unlock_gate(const webshell::App& app);

}  // namespace tarnwick_desktop_lib::shell_module
