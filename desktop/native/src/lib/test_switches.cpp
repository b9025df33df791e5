/*
 * Reads two environment variables and, for each one set, arms a tracer or induces a fault. Tracing
 * only adds listeners that print events and menu ids, while a fault is handed to the main thread's
 * queue or to a task thread rather than raised in the caller. The trace listeners are added before
 * the fault is queued, so both switches can be used in one run.
 */
#include "lib/test_switches.h"

#include <cstdlib>
#include <string>

#include "core/console.h"
#include "core/main_thread.h"
#include "core/panic.h"
#include "core/task_runtime.h"
#include "menu/menu_events.h"

namespace tarnwick_desktop_lib {

namespace {

// The pointer itself is volatile, so the compiler has to load it at run time and cannot drop the
// store through it as a known null write.
int* volatile g_no_target = nullptr;

void induce_fault(const std::string& kind) {
    if (kind == "main-thread") {
        webshell::post_to_main([] { webshell::panic("induced fault on the main thread"); });
    } else if (kind == "task-thread") {
        webshell::TaskRuntime::shared().spawn([] { webshell::panic("induced fault on a task thread"); });
    } else if (kind == "segv") {
        webshell::post_to_main([] { *g_no_target = 1; });
    } else if (kind == "abort") {
        webshell::post_to_main([] { std::abort(); });
    } else {
        // A misspelt kind only prints this line, and the program carries on without a fault.
        webshell::print_error_line("[TEST] unknown TARNWICK_TEST_FAULT: " + kind);
    }
}

}  // namespace

void arm_test_switches(const webshell::AppHandle& app) {
    const webshell::Environment& env = app->paths().environment();
    if (env.get_non_empty("TARNWICK_TEST_TRACE_EVENTS")) {
        app->events().add_sink([](const webshell::EventMessage& message) {
            webshell::print_line("[TEST] event " + message.name + " " + message.payload.dump());
        });
        webshell::on_menu_event(*app, [](const std::string& id) { webshell::print_line("[TEST] menu " + id); });
    }
    if (auto fault = env.get_non_empty("TARNWICK_TEST_FAULT")) {
        induce_fault(*fault);
    }
}

}  // namespace tarnwick_desktop_lib
