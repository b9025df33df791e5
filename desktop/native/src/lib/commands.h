#pragma once
#include "core/invoke.h"

namespace tarnwick_desktop_lib {

// The single handler of the program's own commands.
void dispatch_command(webshell::Invoke call);

}  // namespace tarnwick_desktop_lib
