#include "sidecar/backend_start.h"

#include <system_error>

#include "app_lock/app_lock_state.h"
#include "core/console.h"
#include "core/os_random.h"
#include "core/task_runtime.h"
#include "process/process.h"
#include "sidecar/backend_events.h"
#include "sidecar/backend_output.h"
#include "sidecar/backend_program.h"
#include "sidecar/reset_flag.h"
#include "sidecar/text_decoding.h"

namespace tarnwick_desktop_lib::sidecar {

namespace fs = std::filesystem;
using webshell::print_error_line;
using webshell::print_line;

namespace {

enum class Decision { Proceed, Done };

// Step 3 and 4: under the lock, decide whether a start is needed and mark it.
webshell::Result<Decision> decide_and_mark(webshell::App& app, const SharedAppState& state) {
    auto guard = lock_app_state(state);
    if (!guard) {
        return std::unexpected(guard.error());
    }
    AppState& current = **guard;
    if (current.shutting_down) {
        // The clean-up has run; a process started now would outlive the application.
        print_line("[INFO] Not starting the backend: the application is shutting down");
        return Decision::Done;
    }
    if (current.child) {
        if (current.port != 0) {
            print_line("[INFO] Python backend already running on port " + std::to_string(current.port));
            (void)emit_backend_ready(app, current.port);
            return Decision::Done;
        }
        if (current.starting) {
            print_line("[INFO] Python backend is still starting up");
            return Decision::Done;
        }
    } else if (current.starting) {
        // A start under way counts as busy whether or not it stored its process yet.
        print_line("[INFO] Python backend is still starting up");
        return Decision::Done;
    }
    current.starting = true;
    return Decision::Proceed;
}

void clear_starting(const SharedAppState& state, bool zero_port) {
    if (auto guard = lock_app_state(state)) {
        (*guard)->starting = false;
        if (zero_port) {
            (*guard)->port = 0;
        }
    }
}

// Clears `starting` on every way out of a start that did not store a process.
class StartingMark {
public:
    explicit StartingMark(const SharedAppState& state) : state_(state) {}
    ~StartingMark() {
        if (armed_) {
            clear_starting(state_, zero_port_);
        }
    }
    StartingMark(const StartingMark&) = delete;
    StartingMark& operator=(const StartingMark&) = delete;
    void zero_port_too() { zero_port_ = true; }
    void disarm() { armed_ = false; }

private:
    const SharedAppState& state_;
    bool armed_ = true;
    bool zero_port_ = false;
};

webshell::Status run_start(const webshell::AppHandle& app, const SharedAppState& state) {
    auto decision = decide_and_mark(*app, state);
    if (!decision) {
        return std::unexpected(decision.error());
    }
    if (*decision == Decision::Done) {
        return webshell::ok();
    }
    StartingMark mark(state);

    auto config_dir = app->paths().app_config_dir();
    if (!config_dir) {
        return webshell::fail("Failed to get config directory: " + config_dir.error().message);
    }
    std::error_code create_error;
    fs::create_directories(*config_dir, create_error);
    if (create_error) {
        return webshell::fail("Failed to create config directory: " + create_error.message());
    }
    const std::string config_text = path_text(*config_dir);

    auto program = resolve_backend_program_path(*app);
    if (!program) {
        return std::unexpected(program.error());
    }
    if (!program_exists(*program)) {
        print_line("[ERROR] Bundled backend binary missing at " + path_text(*program));
        (void)emit_backend_not_found(*app);
        return webshell::ok();
    }
    make_executable(*program);
    print_line("[INFO] Starting backend: " + path_text(*program));

    webshell::process::Command command;
    command.program = *program;
    command.args = {"--config-path", config_text};
    // A fresh secret per process: one that leaked from an earlier run opens nothing.
    const std::string secret = webshell::random_hex(32);
    command.env = app->paths().environment().with("APP_CONFIG_DIR", config_text).with(kBackendSecretVariable, secret);
    auto spawned = webshell::process::spawn(command);
    if (!spawned) {
        print_error_line("[ERROR] Failed to start Python backend: " + spawned.error().message);
        mark.zero_port_too();
        (void)emit_backend_not_found(*app);
        return webshell::ok();
    }

    BackendSpawn spawn{.generation = 0, .process = spawned->child};
    std::shared_ptr<webshell::ChildProcess> replaced;
    {
        auto guard = lock_app_state(state);
        if (!guard) {
            (void)spawned->child->kill();
            return std::unexpected(guard.error());
        }
        AppState& current = **guard;
        if (current.shutting_down) {
            guard->unlock();
            (void)spawned->child->kill();
            print_line("[INFO] Not keeping the new backend: the application is shutting down");
            return webshell::ok();
        }
        if (current.generation != UINT64_MAX) {
            ++current.generation;
        }
        spawn.generation = current.generation;
        replaced = std::move(current.child);
        current.child = spawned->child;
        // A new generation starts with no port: nothing of an earlier process carries over.
        current.port = 0;
        current.secret = secret;
        current.termination_requested = false;
        mark.disarm();
    }
    if (replaced) {
        // It never announced a usable port; left running it would be a second, untracked backend.
        print_line("[INFO] Stopping the previous backend process " + std::to_string(replaced->pid()) +
                   " that never published a port");
        (void)replaced->kill();
    }
    print_line("[INFO] Python backend started (gen " + std::to_string(spawn.generation) +
               "), monitoring for port information...");

    start_port_watchdog(app, state, spawn);
    webshell::TaskRuntime::shared().spawn([app, state, events = spawned->events, spawn] {
        watch_backend_events(app, events, state, spawn);
    });
    return webshell::ok();
}

}  // namespace

webshell::Status start_python_backend(const webshell::AppHandle& app, const SharedAppState& state) {
    if (auto gate = app_lock::require_unlocked(*app); !gate) {
        return gate;
    }
    std::lock_guard<std::timed_mutex> serial(backend_start_lock());
    // Read under the start lock: a reset sets the flag before its stop takes
    // this lock, so a start that waited behind that stop sees the flag.
    if (reset_in_progress().load()) {
        return webshell::fail(kResettingText);
    }
    return run_start(app, state);
}

}  // namespace tarnwick_desktop_lib::sidecar
