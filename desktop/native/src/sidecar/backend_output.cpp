/*
 * Follows one started backend process from its first output to its end. The output loop passes an
 * announced port to publish_port, which stores it and arms the stability timer; the end of the
 * process goes to handle_backend_termination, which clears the state and may schedule an automatic
 * restart after a delay. These steps share AppState under its mutex, and delayed tasks lock it
 * again and recheck it, because a stop or a newer start may have happened while they waited. The
 * restart counter ties the steps together: it rises with each scheduled restart and returns to
 * zero once a port has stayed stable.
 */
#include "sidecar/backend_output.h"

#include <algorithm>

#include "core/console.h"
#include "core/task_runtime.h"
#include "sidecar/backend_events.h"
#include "sidecar/backend_start.h"
#include "sidecar/port_line.h"
#include "sidecar/text_decoding.h"

namespace tarnwick_desktop_lib::sidecar {

using webshell::print_error_line;
using webshell::print_line;
using webshell::process::ProcessEvent;

// Doubles the base once for each attempt after the first and leaves the loop once the cap is
// reached, so a large attempt number cannot overflow the duration. With a base of 1 s and a cap of
// 30 s, attempt 1 waits 1 s, attempt 3 waits 4 s and attempt 5 waits 16 s; attempt 6 would reach
// 32 s and is cut to 30 s.
webshell::Duration restart_delay(uint32_t attempt) {
    const webshell::Duration cap = webshell::timing(kRestartDelayCap);
    webshell::Duration delay = webshell::timing(kRestartDelayBase);
    for (uint32_t step = 1; step < attempt && delay < cap; ++step) {
        delay *= 2;
    }
    return std::min(delay, cap);
}

namespace {

// The counter is reset only after the delay, not when the port appears. Otherwise a backend that
// publishes a port and then crashes would start from zero each time and never reach the restart
// limit.
void start_stability_timer(const SharedAppState& state, const BackendSpawn& spawn, uint16_t port) {
    const webshell::Duration delay = webshell::timing(kStabilityDelay);
    webshell::TaskRuntime::shared().after(delay, [state, spawn, port, delay] {
        auto guard = lock_app_state(state);
        if (!guard) {
            return;
        }
        // Both the process and its port must be unchanged: if the process ended meanwhile, the
        // termination handling has cleared them and the counter must keep its value.
        if (is_tracked(**guard, spawn) && (*guard)->port == port) {
            (*guard)->restart_attempts = 0;
            print_line("[INFO] Backend stable for " +
                       std::to_string(std::chrono::duration_cast<std::chrono::seconds>(delay).count()) +
                       "s, restart counter reset");
        }
    });
}

// Storing the port also ends the starting phase, which keeps the port watchdog quiet and lets a
// later start request answer with this port instead of spawning again.
void publish_port(const webshell::AppHandle& app, const SharedAppState& state, const BackendSpawn& spawn,
                  uint16_t port) {
    if (auto guard = lock_app_state(state)) {
        if (!is_tracked(**guard, spawn)) {
            // A stopped process's late line must not become the next process's port.
            print_line("[INFO] Ignoring stale port announcement (event gen " + std::to_string(spawn.generation) +
                       ", current gen " + std::to_string((*guard)->generation) + ")");
            return;
        }
        (*guard)->port = port;
        (*guard)->starting = false;
    }
    if (auto emitted = emit_backend_ready(*app, port); !emitted) {
        print_error_line("Failed to emit backend-ready event: " + emitted.error().message);
    }
    start_stability_timer(state, spawn, port);
}

// The supervisor stops restarting on its own; the payload is the number of
// restart attempts made, so a page can say "after {n} attempts".
void report_restarts_given_up(webshell::App& app, uint32_t attempts_made) {
    if (auto emitted = emit_backend_restart_failed(app, attempts_made); !emitted) {
        print_error_line("Failed to emit backend-restart-failed event: " + emitted.error().message);
    }
}

// Runs when the back-off delay has passed. The attempt number is used only for reporting; the
// counter itself was already raised when this restart was scheduled.
void auto_restart_backend(const webshell::AppHandle& app, const SharedAppState& state, uint32_t attempt) {
    {
        auto guard = lock_app_state(state);
        if (!guard) {
            return;
        }
        const AppState& current = **guard;
        // During the delay the application may have begun to close, or someone may have stopped or
        // started the backend. In each case this restart is no longer wanted.
        if (current.shutting_down || current.termination_requested || current.child || current.starting) {
            return;
        }
    }
    // The block above has released the state lock by now, which matters because the start takes
    // the same lock itself.
    if (auto started = start_backend(app, state); !started) {
        print_error_line("[ERROR] Auto-restart of Python backend failed: " + started.error().message);
        // No process is left whose end could schedule another attempt, and the
        // page saw "backend-restarting"; without an event it would wait for ever.
        report_restarts_given_up(*app, attempt);
    }
}

}  // namespace

// The watchdog only reports. It neither kills the process nor clears the starting mark, so a port
// announced after the deadline is still accepted by publish_port.
void start_port_watchdog(const webshell::AppHandle& app, const SharedAppState& state, const BackendSpawn& spawn) {
    webshell::TaskRuntime::shared().after(webshell::timing(kPortWatchdogDelay), [app, state, spawn] {
        bool silent = false;
        {
            auto guard = lock_app_state(state);
            if (!guard) {
                return;
            }
            // Silence means that this same process is still tracked, still marked as starting and
            // without a port. A process that has ended or been replaced fails the first test and
            // raises no error.
            silent = is_tracked(**guard, spawn) && (*guard)->starting && (*guard)->port == 0;
        }
        if (silent) {
            print_error_line("[ERROR] Python backend did not publish a port within 20 seconds");
            (void)emit_backend_error(*app, kWatchdogErrorText);
        }
    });
}

// Decides under the lock what the end of the process means, then emits the events and schedules
// the restart after the lock is released. The optional attempt number carries the decision across:
// it stays empty when no restart is due.
void handle_backend_termination(const webshell::AppHandle& app, const SharedAppState& state, int32_t code,
                                const BackendSpawn& spawn) {
    std::optional<uint32_t> scheduled_attempt;
    {
        auto guard = state->lock();
        if (!guard) {
            print_error_line("[ERROR] Failed to lock state on termination: " + guard.error().message);
            (void)emit_backend_terminated(*app, code);
            return;
        }
        AppState& current = **guard;
        if (current.generation != spawn.generation) {
            print_line("[INFO] Ignoring stale sidecar termination (event gen " + std::to_string(spawn.generation) +
                       ", current gen " + std::to_string(current.generation) + ")");
            return;
        }
        if (!is_tracked(current, spawn)) {
            guard->unlock();
            (void)emit_backend_terminated(*app, code);
            return;
        }
        current.child.reset();  // released, not killed: it has ended
        current.port = 0;
        current.starting = false;
        if (!current.shutting_down && !current.termination_requested) {
            // With a limit of 5, a process ending while the counter is 4 raises it to 5 and gets
            // the fifth restart; if that one also ends before the stability timer resets the
            // counter, 5 is not below 5 and the supervisor gives up.
            if (current.restart_attempts < kRestartAttemptLimit) {
                scheduled_attempt = ++current.restart_attempts;
            } else {
                print_error_line("[ERROR] Backend auto-restart limit reached (" +
                                 std::to_string(kRestartAttemptLimit) + " attempts)");
                report_restarts_given_up(*app, current.restart_attempts);
            }
        }
    }
    // Queued before the restarting event below, so the page learns of the end first and of the new
    // attempt second.
    if (auto emitted = emit_backend_terminated(*app, code); !emitted) {
        print_error_line("Failed to emit backend-terminated event: " + emitted.error().message);
    }
    if (scheduled_attempt) {
        const uint32_t attempt = *scheduled_attempt;
        const webshell::Duration delay = restart_delay(attempt);
        print_line("[INFO] Scheduling backend auto-restart attempt " + std::to_string(attempt) + "/" +
                   std::to_string(kRestartAttemptLimit) + " in " + std::to_string(delay.count()) + "ms");
        if (auto emitted = emit_backend_restarting(*app, attempt); !emitted) {
            print_error_line("Failed to emit backend-restarting event: " + emitted.error().message);
        }
        webshell::TaskRuntime::shared().after(delay, [app, state, attempt] { auto_restart_backend(app, state, attempt); });
    }
}

// Blocks its task until the stream has no more events. Both output streams are echoed and searched
// for a port line, so the backend may announce its port on either.
void watch_backend_events(const webshell::AppHandle& app, const std::shared_ptr<webshell::process::EventStream>& events,
                          const SharedAppState& state, const BackendSpawn& spawn) {
    while (auto event = events->next()) {
        switch (event->kind) {
            case ProcessEvent::Kind::Stdout:
            case ProcessEvent::Kind::Stderr: {
                std::string line = lossy_utf8(event->data);
                print_line("Backend: " + line);
                if (auto port = port_from_line(line)) {
                    publish_port(app, state, spawn, *port);
                }
                break;
            }
            case ProcessEvent::Kind::Error:
                print_error_line("[ERROR] Backend encountered an error: " + event->data);
                // A stream error is handled as the end of the process, with -1 for the unknown
                // exit code. Should a Terminated event follow, the process is no longer tracked,
                // so no second restart is scheduled for it.
                handle_backend_termination(app, state, -1, spawn);
                break;
            case ProcessEvent::Kind::Terminated:
                print_line(std::string("[INFO] Backend terminated with exit code: ") +
                           (event->code ? "Some(" + std::to_string(*event->code) + ")" : std::string("None")));
                // A process that ended without an exit code is also reported as -1.
                handle_backend_termination(app, state, event->code.value_or(-1), spawn);
                break;
        }
    }
    print_line("[INFO] Backend event stream closed");
}

}  // namespace tarnwick_desktop_lib::sidecar
