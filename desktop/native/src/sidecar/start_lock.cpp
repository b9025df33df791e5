/*
 * Hands out one process-wide timed mutex, created once and never destroyed.
 */
#include "sidecar/backend_start.h"

namespace tarnwick_desktop_lib::sidecar {

std::timed_mutex& backend_start_lock() {
    static auto* lock = new std::timed_mutex();
    return *lock;
}

}  // namespace tarnwick_desktop_lib::sidecar
