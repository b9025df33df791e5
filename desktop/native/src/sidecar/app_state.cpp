/*
 * Creates and locks the shared backend state, and tells whether a spawn's process is still the
 * tracked one.
 */
#include "sidecar/app_state.h"

#include <cstdio>

namespace tarnwick_desktop_lib::sidecar {

bool is_tracked(const AppState& state, const BackendSpawn& spawn) {
    // The null test matters: an expired weak pointer locks to null, which would otherwise equal an
    // empty child.
    return state.child != nullptr && state.generation == spawn.generation && state.child == spawn.process.lock();
}

SharedAppState make_shared_app_state() { return std::make_shared<AppStateMutex>(); }

webshell::Result<AppStateGuard> lock_app_state(const SharedAppState& state) {
    auto guard = state->lock();
    if (!guard) {
        std::fprintf(stderr, "Failed to lock AppState: %s\n", guard.error().message.c_str());
        return webshell::fail(kFailedToLockAppState);
    }
    return std::move(*guard);
}

}  // namespace tarnwick_desktop_lib::sidecar
