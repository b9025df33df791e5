#pragma once
// The update checks that run on threads of their own (implemented by the updates module).
#include "core/app.h"

namespace tarnwick_desktop_lib::updates {

// First check after 90 s, then every 86400 s, or 300 s after a failed check.
[[noreturn]] void background_update_loop(webshell::AppHandle app);
// One check started from the menu; reports "update-not-available" or "update-error".
void run_menu_update_check(webshell::AppHandle app);

}  // namespace tarnwick_desktop_lib::updates
