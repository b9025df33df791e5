#pragma once
// The update commands the front-end calls.
#include "core/invoke.h"

namespace tarnwick_desktop_lib::updates {

void check_for_update(webshell::Invoke call);
void install_update(webshell::Invoke call);
void desktop_update_status(webshell::Invoke call);
void desktop_update_channel(webshell::Invoke call);
void desktop_update_last_check(webshell::Invoke call);

}  // namespace tarnwick_desktop_lib::updates
