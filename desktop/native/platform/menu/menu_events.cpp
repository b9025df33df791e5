/*
 * Keeps the menu handlers in one mutex-guarded list held by the application's state: registration
 * appends to it, and dispatch copies it under the lock, then calls the copies.
 */
#include "menu/menu_events.h"

#include <mutex>
#include <vector>

namespace webshell {
namespace {

struct MenuEventHandlers {
    std::mutex mutex;
    std::vector<MenuEventHandler> handlers;
};

std::shared_ptr<MenuEventHandlers> handlers_of(App& app) {
    // Relies on manage keeping a registry stored earlier; replacing it would drop its handlers.
    app.state().manage<MenuEventHandlers>(std::make_shared<MenuEventHandlers>());
    return app.state().try_get<MenuEventHandlers>();
}

}  // namespace

void on_menu_event(App& app, MenuEventHandler handler) {
    auto registry = handlers_of(app);
    std::lock_guard<std::mutex> lock(registry->mutex);
    registry->handlers.push_back(std::move(handler));
}

void dispatch_menu_event(App& app, const std::string& id) {
    auto registry = handlers_of(app);
    std::vector<MenuEventHandler> handlers;
    {
        std::lock_guard<std::mutex> lock(registry->mutex);
        // A handler registered during this dispatch first runs at the next one.
        handlers = registry->handlers;
    }
    // Called without the lock: a handler may register another one.
    for (const auto& handler : handlers) {
        handler(id);
    }
}

}  // namespace webshell
