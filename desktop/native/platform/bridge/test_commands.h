#pragma once
// Commands that exist only in test builds, for end-to-end tests and the
// bridge benchmark. They pass the same caller check as every other call.
#include <string_view>

#include "core/invoke.h"

namespace webshell::bridge {

// "__test_emit_events" {event, count}: emits count events {"seq": i} from a
// task thread, then resolves with count.
// "__test_answer_after" {ms}: resolves with ms from a task thread ms later.
bool handle_test_command(Invoke& call);

}  // namespace webshell::bridge
