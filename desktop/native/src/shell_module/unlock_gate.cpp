/*
 * Forwards the unlock question to app_lock and passes its answer back unchanged.
 */
#include "shell_module/unlock_gate.h"

#include "app_lock/app_lock_state.h"

namespace tarnwick_desktop_lib::shell_module {

webshell::Status pass_unlock_gate(const webshell::App& app) { return app_lock::require_unlocked(app); }

}  // namespace tarnwick_desktop_lib::shell_module
