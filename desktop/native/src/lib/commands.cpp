#include "lib/commands.h"

#include "core/task_runtime.h"
#include "lib/command_table.h"

namespace tarnwick_desktop_lib {

void dispatch_command(webshell::Invoke call) {
    for (const CommandEntry& entry : command_table()) {
        if (entry.name != call.command) {
            continue;
        }
        if (entry.body == nullptr) {
            break;  // not wired yet: answered like an unknown name
        }
        if (entry.kind == CommandKind::Asynchronous) {
            webshell::TaskRuntime::shared().spawn([body = entry.body, call = std::move(call)]() mutable {
                body(std::move(call));
            });
        } else {
            entry.body(std::move(call));
        }
        return;
    }
    call.responder.reject(webshell::command_not_found_message(call.command));
}

}  // namespace tarnwick_desktop_lib
