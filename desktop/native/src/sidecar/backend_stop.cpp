/*
 * Stops the backend in three situations: on request while the application keeps running, on a
 * termination signal, and during clean-up. Each path goes for the start lock before the state
 * lock, the same order a start uses, then moves the process handle out of the shared state and
 * kills it. With the handle gone the process is no longer tracked, so its end leads to no restart.
 * The two paths that end the application also set shutting_down, which makes later starts refuse;
 * a stop on request leaves it alone so that the backend can be started again.
 */
#include "sidecar/backend_stop.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "core/console.h"
#include "sidecar/backend_events.h"
#include "sidecar/backend_program.h"
#include "sidecar/backend_start.h"

namespace tarnwick_desktop_lib::sidecar {

using webshell::print_error_line;
using webshell::print_line;

webshell::Result<std::string> terminate_backend(webshell::App& app) {
    print_line("[INFO] Manual backend termination requested");
    SharedAppState state = try_app_state(app);
    if (!state) {
        return webshell::fail(kStateNotAvailableText);
    }
    // A start under way finishes storing its process first, so it is the one stopped.
    std::lock_guard<std::timed_mutex> serial(backend_start_lock());
    auto guard = state->lock();
    if (!guard) {
        return webshell::fail("Failed to terminate backend: " + guard.error().message);
    }
    AppState& current = **guard;
    current.termination_requested = true;
    auto child = std::move(current.child);
    // Nothing was running, so no terminated event is sent and the result is still a success.
    if (!child) {
        return std::string(kNothingToTerminateText);
    }
    if (auto killed = child->kill(); killed) {
        current.port = 0;
        current.starting = false;
        (void)emit_backend_terminated(app, 0);
        return std::string(kTerminatedText);
    } else {
        // The handle has already left the state, so a sweep by program path is the remaining way
        // to reach the process. The event then carries -1 instead of 0.
        print_error_line("[ERROR] Failed to terminate sidecar process: " + killed.error().message);
        kill_lingering_backends();
        current.port = 0;
        current.starting = false;
        (void)emit_backend_terminated(app, -1);
        return std::string(kTerminatedWithFallbackText);
    }
}

void on_termination_signal(const SharedAppState& state) {
    print_line("[INFO] Received termination signal, cleaning up...");
    // Give a start under way the chance to store its process, so it is stopped too.
    std::unique_lock<std::timed_mutex> serial(backend_start_lock(), std::defer_lock);
    (void)serial.try_lock_for(webshell::timing(kSignalWaitForStart));
    // The stop goes ahead even if the wait for the start lock ran out, so a slow start cannot keep
    // the application from ending.
    if (auto guard = state->lock()) {
        (*guard)->shutting_down = true;
        (*guard)->termination_requested = true;
        auto child = std::move((*guard)->child);
        if (child) {
            (void)child->write_stdin("shutdown\n");
            (void)child->kill();
        }
    }
    // Runs even when a tracked process was killed, because a start that outlasted the wait may
    // have spawned a process without storing it yet.
    kill_lingering_backends();
    // _exit: no static destructor may race the GUI thread that is still running.
    std::fflush(stdout);
    // _exit does not flush stdio buffers, so log lines still held there would be lost without
    // these calls.
    std::fflush(stderr);
    ::_exit(0);
}

void cleanup_backend(const webshell::App& app) {
    print_line("[INFO] Cleaning up Python backend...");
    // The sweep needs our program paths even when no start ever ran.
    (void)resolve_backend_program_path(app);
    SharedAppState state = try_app_state(app);
    if (!state) {
        print_error_line("[ERROR] State not found during cleanup");
        // Without the state there is no process handle, which leaves the sweep as the only means
        // of stopping a backend.
        kill_lingering_backends();
        print_line("[INFO] Python backend cleanup completed");
        return;
    }
    std::lock_guard<std::timed_mutex> serial(backend_start_lock());
    auto guard = state->lock();
    if (!guard) {
        print_error_line("[ERROR] Failed to lock state during cleanup: " + guard.error().message);
        kill_lingering_backends();
        print_line("[INFO] Python backend cleanup completed");
        return;
    }
    // An earlier clean-up or the signal path has already taken the process, so there is nothing
    // left to do.
    if ((*guard)->shutting_down) {
        return;
    }
    (*guard)->shutting_down = true;
    (*guard)->termination_requested = true;
    auto child = std::move((*guard)->child);
    if (child) {
        if (auto killed = child->kill(); killed) {
            print_line("[INFO] Sidecar process terminated successfully");
        } else {
            print_error_line("[ERROR] Failed to terminate sidecar process: " + killed.error().message);
            kill_lingering_backends();
        }
    } else {
        // No process is tracked, but one from an earlier moment may still be running, so the sweep
        // looks for it by path.
        kill_lingering_backends();
    }
    (*guard)->port = 0;
    (*guard)->starting = false;
    guard->unlock();
    print_line("[INFO] Python backend cleanup completed");
}

}  // namespace tarnwick_desktop_lib::sidecar
