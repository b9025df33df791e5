#pragma once
// The core's own command bodies, answered at once on the delivering thread.
#include <string>
#include <string_view>

#include "core/invoke.h"

namespace tarnwick_desktop_lib::lib_commands {

void get_app_version(webshell::Invoke call);
void show_main_window(webshell::Invoke call);
void close_tab_command(webshell::Invoke call);
void log_to_native(webshell::Invoke call);

// "[{timestamp}] [FRONTEND] [{level}] {message}"
std::string frontend_log_line(std::string_view timestamp, std::string_view level, std::string_view message);
// Only the exact levels "WARN" and "ERROR" go to standard error.
bool frontend_level_uses_stderr(std::string_view level);

}  // namespace tarnwick_desktop_lib::lib_commands
