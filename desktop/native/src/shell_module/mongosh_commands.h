#pragma once
// The three mongosh commands the front-end calls (all asynchronous, no arguments).
#include "core/invoke.h"

namespace tarnwick_desktop_lib::shell_module {

void download_mongosh_binary(webshell::Invoke call);
void check_mongosh_binary(webshell::Invoke call);
void uninstall_mongosh_binary(webshell::Invoke call);

}  // namespace tarnwick_desktop_lib::shell_module
