#pragma once
// The shell's own facility commands the page uses: "plugin:app|version" (and
// name, identifier), "plugin:event|listen" and "unlisten", "plugin:window|close".
#include <functional>
#include <string_view>

#include "bridge/event_channel.h"
#include "core/app.h"
#include "core/invoke.h"

namespace webshell::bridge {

struct CorePage {
    App& app;
    EventChannel& events;
    // Closes the calling window after the call has been answered.
    std::function<void()> close_window;
};

// False when facility/command is not one of these.
bool handle_core_command(std::string_view facility, std::string_view command, Invoke& call, CorePage& page);

}  // namespace webshell::bridge
