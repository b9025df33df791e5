#include "bridge/call_router.h"

namespace webshell::bridge {

std::string command_unavailable_message(std::string_view name) {
    return "Command " + std::string(name) + " is not available on this platform";
}

void route_call(Invoke call, const RouteTargets& targets) {
    constexpr std::string_view kPluginPrefix = "plugin:";
    const std::string name = call.command;
    if (name.starts_with(kPluginPrefix)) {
        std::string_view rest = std::string_view(name).substr(kPluginPrefix.size());
        auto bar = rest.find('|');
        // A facility command needs a grant that serves this page; a malformed
        // name has none.
        if (targets.permissions == nullptr || !targets.permissions->allows(call.window_label, name) ||
            bar == std::string_view::npos) {
            call.responder.reject(command_not_allowed_message(name));
            return;
        }
        std::string facility(rest.substr(0, bar));
        std::string command(rest.substr(bar + 1));
        bool handled = targets.facility && targets.facility(facility, command, call);
        if (!handled && !call.responder.answered()) {
            call.responder.reject(command_unavailable_message(name));
        }
        return;
    }
    // The program's own commands pass without a grant from its own pages;
    // the tables may still refuse them.
    if (targets.permissions != nullptr && !targets.permissions->allows(call.window_label, name)) {
        call.responder.reject(command_not_allowed_message(name));
        return;
    }
    if (!targets.commands) {
        call.responder.reject(command_not_found_message(name));
        return;
    }
    targets.commands(std::move(call));
}

}  // namespace webshell::bridge
