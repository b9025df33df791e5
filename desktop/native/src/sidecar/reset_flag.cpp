/*
 * Gives every caller the same process-wide atomic flag, initially false.
 */
#include "sidecar/reset_flag.h"

namespace tarnwick_desktop_lib::sidecar {

std::atomic<bool>& reset_in_progress() {
    static std::atomic<bool> flag{false};
    return flag;
}

}  // namespace tarnwick_desktop_lib::sidecar
