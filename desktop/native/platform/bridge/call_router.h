#pragma once
// Where a page's call goes: "plugin:NAME|command" to the facility NAME after
// the permission check, every other name to the program's command handler.
#include <functional>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/invoke.h"

namespace webshell::bridge {

// "Command {name} is not available on this platform"
std::string command_unavailable_message(std::string_view name);

struct RouteTargets {
    // Null: every facility command is refused.
    const PermissionChecker* permissions = nullptr;
    // Answers a facility command; false when no facility handles it.
    std::function<bool(std::string_view facility, std::string_view command, Invoke& call)> facility;
    // The program's own commands; null answers "Command {} not found".
    std::function<void(Invoke call)> commands;
};

void route_call(Invoke call, const RouteTargets& targets);

}  // namespace webshell::bridge
