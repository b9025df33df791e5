/*
 * Builds the GTK application from registered steps and runs it from the first window to exit or
 * restart. AppBuilder only queues work; build creates the ShellApp and applies the steps in order.
 * run enters the GTK loop, where the first command line leads to on_ready, which creates the
 * windows, calls the setup hook and reports Ready. Closing the last window and request_exit both
 * end in begin_exit, which leaves the loop. Then run reports Exit and, if asked, restarts the
 * program.
 */
#include "application.h"

#include <cstdio>

#include "asset_scheme.h"
#include "core/console.h"
#include "core/main_thread.h"
#include "core/panic.h"
#include "gtk_window.h"

namespace webshell {

AppBuilder::AppBuilder(int argc, char** argv) : argc_(argc), argv_(argv) {}

// Lives here because the manage template in the header cannot call into ShellApp, which is only
// declared at that point.
StateRegistry& AppBuilder::app_state(ShellApp& app) { return app.state(); }

AppBuilder& AppBuilder::facility(std::shared_ptr<Facility> facility) {
    steps_.push_back([facility](ShellApp& app) -> Status {
        // Listed before it is started, so find_facility already finds it during its own
        // initialize, along with those registered earlier.
        app.facilities_.push_back(facility);
        auto started = facility->initialize(app);
        if (!started) {
            return fail("failed to initialize the " + facility->name() + " facility: " + started.error().message);
        }
        return ok();
    });
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
    // Steps run in order, so a second handler would replace the first. The same goes for the two
    // hooks below.
    steps_.push_back([handler = std::move(handler)](ShellApp& app) -> Status {
        app.invoke_handler_ = handler;
        return ok();
    });
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    steps_.push_back([hook = std::move(hook)](ShellApp& app) -> Status {
        app.setup_hook_ = hook;
        return ok();
    });
    return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowEventHook hook) {
    steps_.push_back([hook = std::move(hook)](ShellApp& app) -> Status {
        app.window_event_hook_ = hook;
        return ok();
    });
    return *this;
}

Result<std::shared_ptr<ShellApp>> AppBuilder::build(GeneratedContext context) {
    auto shared_context = std::make_shared<const GeneratedContext>(std::move(context));
    PathResolver paths(Environment::from_process(), shared_context->config.identifier,
                       shared_context->config.product_name, current_executable_path());
    // Event deliveries are posted to the main thread, whichever thread emits them.
    auto events = std::make_shared<EventHub>([](std::function<void()> work) { post_to_main(std::move(work)); });
    auto app = std::make_shared<ShellApp>(shared_context, std::move(paths), events, argc_, argv_);
    for (auto& step : steps_) {
        // The first failing step ends the build, and its error is returned in place of the
        // application.
        if (auto done = step(*app); !done) {
            return std::unexpected(done.error());
        }
    }
    // Drops the references the steps hold. A later build on the same builder would apply none of
    // these registrations.
    steps_.clear();
    return app;
}

ShellApp::ShellApp(std::shared_ptr<const GeneratedContext> context, PathResolver paths,
                   std::shared_ptr<EventHub> events, int argc, char** argv)
    : App(std::move(context), std::move(paths), std::move(events)), argc_(argc), argv_(argv) {
    for (int i = 0; i < argc; ++i) {
        launch_args_.emplace_back(argv[i]);
    }
    restart_args_ = launch_args_;
    // The parameters were moved into the base class, so from here on paths and context have to be
    // read through this.
    executable_ = this->paths().executable();
    // Records the constructing thread as the main one, so the application must be built on the
    // thread that will run the loop.
    mark_main_thread();
    // With this flag a later launch under the same identifier passes its command line to the
    // running process, where on_command_line receives it.
    gtk_app_ = gtk_application_new(this->context().config.identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
    g_signal_connect(gtk_app_, "command-line", G_CALLBACK(on_command_line), this);
    g_signal_connect(gtk_app_, "window-removed", G_CALLBACK(on_window_removed), this);
}

ShellApp::~ShellApp() {
    if (gtk_app_ != nullptr) {
        g_object_unref(gtk_app_);
    }
}

// Created on first use and then shared, so that all web views work on the same browsing data.
WebKitWebContext* ShellApp::web_context() {
    if (web_context_ != nullptr) {
        return web_context_;
    }
    // Persistent browsing data under the per-user directories, so a data
    // reset can find and clear all of it.
    auto data_dir = paths().app_data_dir();
    auto cache_dir = paths().app_cache_dir();
    std::string data = data_dir ? (*data_dir / "webview").string() : std::string();
    std::string cache = cache_dir ? (*cache_dir / "webview").string() : std::string();
    // Without a data directory the browsing data stays in memory and is lost on exit. If only the
    // cache directory is missing, WebKit picks its own default for that.
    WebKitWebsiteDataManager* manager =
        data.empty() ? webkit_website_data_manager_new_ephemeral()
                     : webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                       cache.empty() ? nullptr : cache.c_str(), nullptr);
    web_context_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    // Done before the context is handed out, so no web view can load a page before the scheme is
    // known.
    register_asset_scheme(web_context_, context());
    return web_context_;
}

gint ShellApp::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self) {
    auto* app = static_cast<ShellApp*>(self);
    // A local command line is this process's own start; its arguments were already stored by the
    // constructor.
    if (!g_application_command_line_get_is_remote(command_line)) {
        app->on_ready();
        return 0;
    }
    // A later launch of the program handed its arguments over.
    gint argc = 0;
    gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
    std::vector<std::string> args;
    for (gint i = 0; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    g_strfreev(argv);
    // Unlike the argument array above, this string belongs to command_line and must not be freed.
    const gchar* cwd = g_application_command_line_get_cwd(command_line);
    if (app->second_instance_hook_) {
        AppHandle handle = app->shared_from_this();
        run_or_exit_101([&] { app->second_instance_hook_(handle, std::move(args), cwd != nullptr ? cwd : ""); });
    }
    // For a remote launch this value becomes the exit status of the other process.
    return 0;
}

void ShellApp::on_ready() {
    // Keeps windows and the setup hook from being created or run twice.
    if (ready_) {
        return;
    }
    ready_ = true;
    for (const auto& settings : context().config.windows) {
        if (!settings.create) {
            continue;
        }
        auto window = std::make_shared<GtkShellWindow>(*this, settings);
        if (auto created = window->create(); !created) {
            fatal("failed to create the window \"" + settings.label + "\": " + created.error().message);
        }
        // Stored only once creation has succeeded, and before the setup hook runs, so the hook can
        // look windows up by label.
        windows_.emplace(settings.label, window);
    }
    if (setup_hook_) {
        // Moved out so that whatever the hook captured is released after its single run. It is
        // then set to null because a moved-from function has no guaranteed state.
        SetupHook hook = std::move(setup_hook_);
        setup_hook_ = nullptr;
        Status result = ok();
        bool survived = run_catching_panics([&] { result = hook(shared_from_this()); });
        // A panic in the hook ends the process at once with status 101; an ordinary error goes
        // through fatal, which reports it first.
        if (!survived) {
            ::_exit(101);
        }
        if (!result) {
            fatal("error while setting up the application: " + result.error().message);
        }
    }
    fire_run_event(RunEventKind::Ready);
}

void ShellApp::fatal(const std::string& report) {
    report_panic(PanicInfo{.message = report, .location = "", .thread = current_thread_name()});
    // _exit skips the usual flushing of the C streams, so the report could be lost without these
    // calls.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(101);
}

void ShellApp::on_window_removed(GtkApplication* gtk_app, GtkWindow*, gpointer self) {
    auto* app = static_cast<ShellApp*>(self);
    // GTK returns a null list when no window is left. Destroying windows in begin_exit leads here
    // again, which its guard makes harmless.
    if (gtk_application_get_windows(gtk_app) == nullptr) {
        app->begin_exit();
    }
}

void ShellApp::fire_run_event(RunEventKind kind) {
    if (run_event_hook_) {
        AppHandle handle = shared_from_this();
        run_or_exit_101([&] { run_event_hook_(handle, kind); });
    }
}

void ShellApp::begin_exit() {
    // Set before anything else happens, because both the hook and the destroyed windows can lead
    // back into this method.
    if (exit_requested_fired_) {
        return;
    }
    exit_requested_fired_ = true;
    // Fired while the windows still exist, so the hook can still reach them.
    fire_run_event(RunEventKind::ExitRequested);
    for (auto& [label, window] : windows_) {
        window->destroy();
    }
    g_application_quit(G_APPLICATION(gtk_app_));
}

void ShellApp::request_exit(int status) {
    // Stored before the post, so the status is in place when the loop ends. With several requests
    // the last one stored counts.
    exit_status_.store(status);
    // Keeps the application alive until the posted work has run.
    AppHandle self = shared_from_this();
    post_to_main([self] { static_cast<ShellApp&>(*self).begin_exit(); });
}

Status ShellApp::request_restart() {
    // Set before the exit is requested, since run looks at it as soon as the loop has ended.
    restart_requested_.store(true);
    request_exit(0);
    return ok();
}

void ShellApp::set_restart_args(std::vector<std::string> args) { restart_args_ = std::move(args); }

int ShellApp::run(RunEventHook hook) {
    // Stored before the loop starts because Ready is fired from inside it.
    run_event_hook_ = std::move(hook);
    int status = g_application_run(G_APPLICATION(gtk_app_), argc_, argv_);
    fire_run_event(RunEventKind::Exit);
    if (restart_requested_.load()) {
        exec_restart();
    }
    // A failure status from GTK comes first. If the loop returns 0 and request_exit(3) was called,
    // the result is 3.
    return status != 0 ? status : exit_status_.load();
}

std::shared_ptr<Window> ShellApp::get_window(std::string_view label) const {
    auto found = windows_.find(label);
    // A closed window keeps its map entry but has no GTK window any more, so it counts as absent
    // here and in windows().
    if (found == windows_.end() || found->second->gtk_window() == nullptr) {
        return nullptr;
    }
    return found->second;
}

std::vector<std::shared_ptr<Window>> ShellApp::windows() const {
    std::vector<std::shared_ptr<Window>> open;
    for (const auto& [label, window] : windows_) {
        if (window->gtk_window() != nullptr) {
            open.push_back(window);
        }
    }
    return open;
}

std::shared_ptr<Facility> ShellApp::find_facility(std::string_view name) const {
    // Searches in registration order, so of two facilities with the same name the first one is
    // found.
    for (const auto& facility : facilities_) {
        if (facility->name() == name) {
            return facility;
        }
    }
    return nullptr;
}

namespace {

void on_browsing_data_cleared(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the function allocated in clear_browsing_data and frees it after it has been
    // called with the outcome.
    std::unique_ptr<std::function<void(Status)>> done(static_cast<std::function<void(Status)>*>(data));
    GError* error = nullptr;
    if (webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error)) {
        (*done)(ok());
        return;
    }
    std::string text = error != nullptr ? error->message : "the web view did not clear its data";
    g_clear_error(&error);
    (*done)(fail(text));
}

}  // namespace

// The data manager is the context's, shared by every web view, so this covers
// the main window's local storage and IndexedDB as well as caches and cookies.
void ShellApp::clear_browsing_data(std::function<void(Status)> done) {
    // May be called before any window exists: the posted work creates the web context if needed.
    // The captured handle keeps the application alive until then.
    AppHandle self = shared_from_this();
    post_to_main([self, done = std::move(done)]() mutable {
        WebKitWebsiteDataManager* manager =
            webkit_web_context_get_website_data_manager(static_cast<ShellApp&>(*self).web_context());
        // A time span of 0 means everything, however old.
        webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, on_browsing_data_cleared,
                                          new std::function<void(Status)>(std::move(done)));
    });
}

}  // namespace webshell
