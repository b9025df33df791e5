#pragma once
// The application handle every module receives. It reaches the managed state,
// the event hub, the per-user paths, the compiled-in context and the windows.
// The GTK shell provides the real one; tests use this class as it is (no
// windows) or derive from it with fakes.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "context.h"
#include "error.h"
#include "events.h"
#include "managed_state.h"
#include "paths.h"

namespace webshell {

// The narrow view of a native window that application modules may use.
class Window {
public:
    virtual ~Window() = default;
    virtual std::string label() const = 0;
    // Labels of the web views the window holds.
    virtual std::vector<std::string> webview_labels() const = 0;
    virtual Status show() = 0;
    virtual Status set_focus() = 0;
    virtual Status close() = 0;
};

class App : public std::enable_shared_from_this<App> {
public:
    App(std::shared_ptr<const GeneratedContext> context, PathResolver paths, std::shared_ptr<EventHub> events);
    virtual ~App() = default;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    StateRegistry& state() { return state_; }
    EventHub& events() { return *events_; }
    const PathResolver& paths() const { return paths_; }
    const GeneratedContext& context() const { return *context_; }

    template <class T>
    std::shared_ptr<T> try_state() const {
        return state_.try_get<T>();
    }

    virtual std::shared_ptr<Window> get_window(std::string_view label) const;
    virtual std::vector<std::shared_ptr<Window>> windows() const;

    // Marks the run for restart and asks the run loop to exit; the exit hooks
    // run, then the same program starts again with the same arguments and
    // environment. Returns only when the restart could not be started.
    virtual Status request_restart();
    // Asks the run loop to end with the given status.
    virtual void request_exit(int status);

    // Clears everything the web view's persistent data manager holds.
    virtual void clear_browsing_data(std::function<void(Status)> done);

private:
    std::shared_ptr<const GeneratedContext> context_;
    PathResolver paths_;
    std::shared_ptr<EventHub> events_;
    StateRegistry state_;
};

using AppHandle = std::shared_ptr<App>;

}  // namespace webshell
