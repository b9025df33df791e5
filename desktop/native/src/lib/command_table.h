#pragma once
// The program's own commands: name, how the dispatcher runs the body, and the
// body. A body answers through call.responder exactly once.
#include <functional>
#include <span>
#include <string_view>

#include "core/invoke.h"

namespace tarnwick_desktop_lib {

enum class CommandKind {
    Inline,       // answered on the delivering (main) thread at once
    Synchronous,  // the body runs on the delivering thread and answers before it returns
    Asynchronous  // the body runs as its own task on the shared runtime
};

using CommandBody = void (*)(webshell::Invoke call);

struct CommandEntry {
    std::string_view name;
    CommandKind kind;
    CommandBody body;  // nullptr: the command is not wired yet and answers as an unknown name
};

std::span<const CommandEntry> command_table();

}  // namespace tarnwick_desktop_lib
