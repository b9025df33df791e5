// A test double of the app lock's unlock gate, linked only into the
// supervisor's tests, so their start paths can be driven both ways.
#include "sidecar/fake_unlock_gate.h"

#include <mutex>

#include "app_lock/app_lock_state.h"

namespace tarnwick_desktop_lib {
namespace {
std::mutex gate_mutex;
std::optional<std::string> gate_failure;
}  // namespace

void testing_support::set_unlock_gate_failure(std::optional<std::string> text) {
    std::lock_guard<std::mutex> lock(gate_mutex);
    gate_failure = std::move(text);
}

webshell::Status app_lock::require_unlocked(const webshell::App&) {
    std::lock_guard<std::mutex> lock(gate_mutex);
    if (gate_failure) {
        return webshell::fail(*gate_failure);
    }
    return webshell::ok();
}

}  // namespace tarnwick_desktop_lib
