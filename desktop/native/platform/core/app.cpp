/*
 * Holds the shared context, paths and event hub, and supplies the windowless defaults a shell
 * overrides. Lookups find nothing, an exit request is ignored, and restart and clearing report
 * failure as values, the latter through its callback before returning.
 */
#include "app.h"

namespace webshell {

App::App(std::shared_ptr<const GeneratedContext> context, PathResolver paths, std::shared_ptr<EventHub> events)
    : context_(std::move(context)), paths_(std::move(paths)), events_(std::move(events)) {}

std::shared_ptr<Window> App::get_window(std::string_view) const { return nullptr; }

std::vector<std::shared_ptr<Window>> App::windows() const { return {}; }

Status App::request_restart() { return fail("restart is not available without the application shell"); }

void App::request_exit(int) {}

void App::clear_browsing_data(std::function<void(Status)> done) {
    done(fail("browsing data is not available without the application shell"));
}

}  // namespace webshell
