#include "lib/commands.h"

namespace tarnwick_desktop_lib {

void dispatch_command(webshell::Invoke call) {
    call.responder.reject(webshell::command_not_found_message(call.command));
}

}  // namespace tarnwick_desktop_lib
