#include "faulting_code.h"

#include <expected>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/panic.h"

namespace tarnwick_desktop_lib::testing {

// Out of line and with a side effect after each fault, so every one keeps a
// frame of its own in this file.
volatile int g_after_fault = 0;

__attribute__((noinline)) void read_past_the_end() {
    std::vector<int> values{1, 2, 3};
    volatile size_t index = 7;
    g_after_fault = values.at(index);
}

__attribute__((noinline)) void throw_a_runtime_error() {
    if (g_after_fault == 0) {
        throw std::runtime_error("a failure raised by our own code");
    }
    g_after_fault = 2;
}

__attribute__((noinline)) void raise_a_panic() {
    if (g_after_fault == 0) {
        webshell::panic("a panic raised by our own code");
    }
    g_after_fault = 3;
}

__attribute__((noinline)) void take_the_value_of_an_error() {
    std::expected<int, std::string> result = std::unexpected(std::string("no value"));
    g_after_fault = result.value();
}

}  // namespace tarnwick_desktop_lib::testing
