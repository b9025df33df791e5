#pragma once
// The kernel's random source, for salts and secrets. A failing source is a fault: nothing may go on
// with a guessable value.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace webshell {

void fill_os_random(std::span<uint8_t> out);

// `bytes` random bytes as lower-case hexadecimal (twice as many characters).
std::string random_hex(size_t bytes);

}  // namespace webshell
