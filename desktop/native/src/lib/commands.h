#pragma once
#include <string_view>
#include <vector>

#include "core/invoke.h"

namespace tarnwick_desktop_lib {

// Runs one of the program's own commands: answered at once (inline and
// synchronous bodies) or by a task on the shared runtime (asynchronous ones).
// False, with the call untouched and unanswered, for a name the table does not
// hold and for a command whose module has not wired its body yet.
bool try_dispatch_command(webshell::Invoke& call);

// The program's command handler: a name try_dispatch_command does not take is
// answered "Command {name} not found".
void dispatch_command(webshell::Invoke call);

// The names whose bodies are wired, in table order.
std::vector<std::string_view> wired_commands();

}  // namespace tarnwick_desktop_lib
