#pragma once
// The backend's state: one per process, always reached through SharedAppState.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/app.h"
#include "core/child_process.h"
#include "core/error.h"
#include "core/poisonable_mutex.h"

namespace tarnwick_desktop_lib::sidecar {

struct AppState {
    // The running backend with the writable end of its standard input; none means no process.
    std::shared_ptr<webshell::ChildProcess> child;
    uint64_t generation = 0;
    uint32_t restart_attempts = 0;
    uint16_t port = 0;
    // The running process's launch secret: it answers only requests that carry it.
    std::string secret;
    bool starting = false;
    bool shutting_down = false;
    bool termination_requested = false;
};

// What the tasks of one spawn hold: the generation it was stored with and the
// process itself (not kept alive by them). A stop takes the process before the
// next start raises the generation, so the generation alone cannot tell an old
// process's late report from one of the process a start is about to store.
struct BackendSpawn {
    uint64_t generation = 0;
    std::weak_ptr<webshell::ChildProcess> process;
};

// True while the spawn's process is the one the state tracks.
bool is_tracked(const AppState& state, const BackendSpawn& spawn);

using AppStateMutex = webshell::PoisonableMutex<AppState>;
// Every clone reaches the same state.
using SharedAppState = std::shared_ptr<AppStateMutex>;
using AppStateGuard = AppStateMutex::Guard;

SharedAppState make_shared_app_state();

// On a poisoned lock prints "Failed to lock AppState: {}" to standard error and
// fails with "Failed to lock AppState".
webshell::Result<AppStateGuard> lock_app_state(const SharedAppState& state);

// Managed state is registered under AppStateMutex; nullptr before registration.
inline SharedAppState try_app_state(const webshell::App& app) { return app.try_state<AppStateMutex>(); }

inline constexpr const char* kFailedToLockAppState = "Failed to lock AppState";

}  // namespace tarnwick_desktop_lib::sidecar
