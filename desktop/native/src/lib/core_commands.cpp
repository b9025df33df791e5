/*
 * Answers the core's own commands: the version, showing the main window, a fixed reply for closing
 * a tab, and printing front-end log lines. Each body owns its call and settles it once on
 * whichever path it takes, which is why every reject is followed by a return.
 */
#include "lib/core_commands.h"

#include "core/console.h"
#include "lib/window_hooks.h"

namespace tarnwick_desktop_lib::lib_commands {

std::string frontend_log_line(std::string_view timestamp, std::string_view level, std::string_view message) {
    return "[" + std::string(timestamp) + "] [FRONTEND] [" + std::string(level) + "] " + std::string(message);
}

bool frontend_level_uses_stderr(std::string_view level) { return level == "WARN" || level == "ERROR"; }

void get_app_version(webshell::Invoke call) {
    call.responder.resolve(call.app->context().package.version.to_string());
}

void show_main_window(webshell::Invoke call) {
    auto window = get_main_window(*call.app);
    // A missing window is answered as success with null, the same answer as when it was shown, so
    // the page cannot tell the two apart.
    if (!window) {
        call.responder.resolve(nullptr);
        return;
    }
    // Shown first, then focused; if showing fails, focus is not tried and the error names the
    // step.
    if (auto shown = window->show(); !shown) {
        call.responder.reject("Failed to show main window: " + shown.error().message);
        return;
    }
    if (auto focused = window->set_focus(); !focused) {
        call.responder.reject("Failed to focus main window: " + focused.error().message);
        return;
    }
    call.responder.resolve(nullptr);
}

void close_tab_command(webshell::Invoke call) { call.responder.resolve("Tab closed!"); }

void log_to_native(webshell::Invoke call) {
    // Read in this order; the first failure ends the command before anything is printed.
    auto level = webshell::decode_string_arg(call, "level");
    if (!level) {
        call.responder.reject(level.error().message);
        return;
    }
    auto message = webshell::decode_string_arg(call, "message");
    if (!message) {
        call.responder.reject(message.error().message);
        return;
    }
    auto timestamp = webshell::decode_string_arg(call, "timestamp");
    if (!timestamp) {
        call.responder.reject(timestamp.error().message);
        return;
    }
    // The level appears twice: level "WARN", timestamp "12:00" and message "low" print as "[WARN]
    // [12:00] [FRONTEND] [WARN] low".
    std::string text = "[" + *level + "] " + frontend_log_line(*timestamp, *level, *message);
    if (frontend_level_uses_stderr(*level)) {
        webshell::print_error_line(text);
    } else {
        webshell::print_line(text);
    }
    call.responder.resolve(nullptr);
}

}  // namespace tarnwick_desktop_lib::lib_commands
