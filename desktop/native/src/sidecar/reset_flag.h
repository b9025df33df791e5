#pragma once
// Set by the local-data reset while it deletes the backend's files; every
// backend start reads it first. Cleared when a reset fails, left set after a
// successful one (which ends in a restart).
#include <atomic>

namespace tarnwick_desktop_lib::sidecar {

std::atomic<bool>& reset_in_progress();

inline constexpr const char* kResettingText = "Tarnwick is resetting its local data.";

}  // namespace tarnwick_desktop_lib::sidecar
