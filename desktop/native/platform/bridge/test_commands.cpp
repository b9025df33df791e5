/*
 * Runs two commands whose answers come from a background task, so a test can watch late answers
 * and bursts of events. handle_test_command checks the arguments on the calling thread and rejects
 * bad ones at once; it returns false only for a name it does not know.
 */
#include "bridge/test_commands.h"

#include <chrono>
#include <thread>

#include "core/task_runtime.h"

namespace webshell::bridge {
namespace {

void answer_after(Invoke& call) {
    // A missing, non-integer or negative value ends up below zero, so one test rejects them all; 0
    // is valid.
    auto ms = call.args.is_object() && call.args.contains("ms") && call.args["ms"].is_number_integer()
                  ? call.args["ms"].get<int64_t>()
                  : -1;
    if (ms < 0) {
        call.responder.reject(invalid_args_message("ms", call.command, "expected a non-negative integer"));
        return;
    }
    // The task holds its own copy of the responder, because the call reference may be gone when it
    // runs.
    TaskRuntime::shared().spawn([ms, responder = call.responder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        responder.resolve(ms);
    });
}

}  // namespace

bool handle_test_command(Invoke& call) {
    if (call.command == "__test_answer_after") {
        answer_after(call);
        return true;
    }
    if (call.command != "__test_emit_events") {
        return false;
    }
    auto event = decode_string_arg(call, "event");
    if (!event) {
        call.responder.reject(event.error().message);
        return true;
    }
    auto count = call.args.is_object() && call.args.contains("count") && call.args["count"].is_number_integer()
                     ? call.args["count"].get<int64_t>()
                     : -1;
    if (count < 0) {
        call.responder.reject(invalid_args_message("count", call.command, "expected a non-negative integer"));
        return true;
    }
    TaskRuntime::shared().spawn([app = call.app, name = *event, count, responder = call.responder] {
        for (int64_t i = 0; i < count; ++i) {
            // The first refused event, for instance one with an invalid name, ends the run with a
            // rejection, so count is reported only after all were queued.
            if (auto sent = app->events().emit(name, Json{{"seq", i}}); !sent) {
                responder.reject(sent.error().message);
                return;
            }
        }
        responder.resolve(count);
    });
    return true;
}

}  // namespace webshell::bridge
