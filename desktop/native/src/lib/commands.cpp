#include "lib/commands.h"

#include "core/task_runtime.h"
#include "lib/command_table.h"

namespace tarnwick_desktop_lib {
namespace {

// Every name of the table is 8 to 25 bytes long; anything else is refused
// without comparing.
constexpr size_t kShortestName = 8;
constexpr size_t kLongestName = 25;

const CommandEntry* find_command(std::string_view name) {
    if (name.size() < kShortestName || name.size() > kLongestName) {
        return nullptr;
    }
    for (const CommandEntry& entry : command_table()) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

bool try_dispatch_command(webshell::Invoke& call) {
    const CommandEntry* entry = find_command(call.command);
    if (entry == nullptr || entry->body == nullptr) {
        return false;
    }
    if (entry->kind == CommandKind::Asynchronous) {
        // The task owns the call; nothing waits for it or cancels it.
        webshell::TaskRuntime::shared().spawn([body = entry->body, owned = std::move(call)]() mutable {
            body(std::move(owned));
        });
    } else {
        entry->body(std::move(call));
    }
    return true;
}

void dispatch_command(webshell::Invoke call) {
    if (!try_dispatch_command(call)) {
        call.responder.reject(webshell::command_not_found_message(call.command));
    }
}

std::vector<std::string_view> wired_commands() {
    std::vector<std::string_view> names;
    for (const CommandEntry& entry : command_table()) {
        if (entry.body != nullptr) {
            names.push_back(entry.name);
        }
    }
    return names;
}

}  // namespace tarnwick_desktop_lib
