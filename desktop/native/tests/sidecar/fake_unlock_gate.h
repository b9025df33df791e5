#pragma once
// The unlock gate as the supervisor's tests see it: open unless a test closes it.
#include <optional>
#include <string>

namespace tarnwick_desktop_lib::testing_support {

// nullopt: the gate passes; a text: the gate fails with it.
void set_unlock_gate_failure(std::optional<std::string> text);

}  // namespace tarnwick_desktop_lib::testing_support
