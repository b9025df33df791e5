#pragma once
// The backend start that the first real unlock owes the user: the set-up step
// leaves it out while the lock is on.
#include "core/app.h"

namespace tarnwick_desktop_lib::app_lock {

// Starts the backend when its state is registered. A failure is printed as
// "[ERROR] Failed to start Python backend after unlock: {error}" and does not
// fail the unlock.
void start_backend_after_unlock(const webshell::AppHandle& app);

}  // namespace tarnwick_desktop_lib::app_lock
