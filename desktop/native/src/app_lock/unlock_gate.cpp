// The unlock gate alone in its object file: the supervisor's tests link a double of it, and an
// object that also held other code could be pulled in for that code and clash with the double.
#include "app_lock/app_lock_state.h"

namespace tarnwick_desktop_lib::app_lock {

webshell::Status require_unlocked(const webshell::App& app) {
    auto state = app.try_state<AppLockState>();
    if (!state) {
        return webshell::fail(kLockedText);
    }
    auto status = current_lock_status(*state);
    if (!status) {
        return std::unexpected(status.error());
    }
    return ensure_unlocked(status->unlocked);
}

}  // namespace tarnwick_desktop_lib::app_lock
