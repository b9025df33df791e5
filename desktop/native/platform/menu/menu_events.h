#pragma once
// Menu events: the id of the chosen entry, handed to every registered handler
// on the main thread. Handlers live in the application's state, so any code
// holding the application can register one.
#include <functional>
#include <string>

#include "core/app.h"

namespace webshell {

using MenuEventHandler = std::function<void(const std::string& id)>;

void on_menu_event(App& app, MenuEventHandler handler);
// Calls every handler registered so far, in registration order.
void dispatch_menu_event(App& app, const std::string& id);

}  // namespace webshell
