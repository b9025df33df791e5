#pragma once
// The GTK application shell: builder, facilities, windows, run loop and restart.
// Only the main thread touches anything declared here, except the App methods
// documented as thread-safe (request_exit, request_restart, events, state).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/invoke.h"

namespace webshell {

class ShellApp;
class GtkShellWindow;

enum class WindowEventKind { CloseRequested, Destroyed };
enum class RunEventKind { Ready, ExitRequested, Exit };

using SetupHook = std::function<Status(const AppHandle&)>;
using InvokeHandler = std::function<void(Invoke call)>;
using WindowEventHook = std::function<void(const AppHandle& app, Window& window, WindowEventKind kind)>;
using RunEventHook = std::function<void(const AppHandle& app, RunEventKind kind)>;
// The arguments of a later launch (argv[0] first) and its working directory.
using SecondInstanceHook = std::function<void(const AppHandle& app, std::vector<std::string> args, std::string cwd)>;

// A facility of the shell, initialised in registration order when the application is built.
class Facility {
public:
    virtual ~Facility() = default;
    virtual std::string name() const = 0;
    virtual Status initialize(ShellApp& app) = 0;
    // Answers "plugin:{name}|{command}" calls; false when the command is not one of this facility's.
    virtual bool handle_command(std::string_view /*command*/, Invoke& /*call*/) { return false; }
};

class AppBuilder {
public:
    AppBuilder(int argc, char** argv);

    AppBuilder& facility(std::shared_ptr<Facility> facility);
    template <class T>
    AppBuilder& manage(std::shared_ptr<T> value) {
        steps_.push_back([value](ShellApp& app) -> Status {
            app_state(app).template manage<T>(value);
            return ok();
        });
        return *this;
    }
    AppBuilder& invoke_handler(InvokeHandler handler);
    AppBuilder& setup(SetupHook hook);
    AppBuilder& on_window_event(WindowEventHook hook);

    // Builds the application: initialises every registration in order.
    Result<std::shared_ptr<ShellApp>> build(GeneratedContext context);

private:
    static StateRegistry& app_state(ShellApp& app);

    int argc_;
    char** argv_;
    std::vector<std::function<Status(ShellApp&)>> steps_;
};

class ShellApp final : public App {
public:
    ShellApp(std::shared_ptr<const GeneratedContext> context, PathResolver paths, std::shared_ptr<EventHub> events,
             int argc, char** argv);
    ~ShellApp() override;

    // Runs the GTK main loop; returns the exit status (or execs the restarted program).
    int run(RunEventHook hook);

    std::shared_ptr<Window> get_window(std::string_view label) const override;
    std::vector<std::shared_ptr<Window>> windows() const override;
    Status request_restart() override;
    void request_exit(int status) override;
    void clear_browsing_data(std::function<void(Status)> done) override;

    GtkApplication* gtk_application() const { return gtk_app_; }
    const std::vector<std::string>& launch_args() const { return launch_args_; }
    int launch_argc() const { return argc_; }
    char** launch_argv() const { return argv_; }

    // The arguments a restart hands to the new process (launch arguments by default).
    void set_restart_args(std::vector<std::string> args);
    const std::vector<std::string>& restart_args() const { return restart_args_; }
    void set_second_instance_hook(SecondInstanceHook hook) { second_instance_hook_ = std::move(hook); }
    std::shared_ptr<Facility> find_facility(std::string_view name) const;
    const InvokeHandler& invoke_handler() const { return invoke_handler_; }
    WebKitWebContext* web_context();

private:
    friend class AppBuilder;
    friend class GtkShellWindow;

    static gint on_command_line(GApplication* app, GApplicationCommandLine* command_line, gpointer self);
    static void on_window_removed(GtkApplication* app, GtkWindow* window, gpointer self);
    void on_ready();
    void begin_exit();
    void fire_run_event(RunEventKind kind);
    [[noreturn]] void fatal(const std::string& report);
    void exec_restart();

    int argc_;
    char** argv_;
    std::vector<std::string> launch_args_;
    std::vector<std::string> restart_args_;
    std::filesystem::path executable_;
    GtkApplication* gtk_app_ = nullptr;
    WebKitWebContext* web_context_ = nullptr;

    std::vector<std::shared_ptr<Facility>> facilities_;
    InvokeHandler invoke_handler_;
    SetupHook setup_hook_;
    WindowEventHook window_event_hook_;
    RunEventHook run_event_hook_;
    SecondInstanceHook second_instance_hook_;

    std::map<std::string, std::shared_ptr<GtkShellWindow>, std::less<>> windows_;
    bool ready_ = false;
    bool exit_requested_fired_ = false;
    std::atomic<bool> restart_requested_{false};
    std::atomic<int> exit_status_{0};
};

}  // namespace webshell
