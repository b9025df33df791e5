/*
 * Fills buffers from getrandom and turns random bytes into hexadecimal text, panicking when the
 * source fails.
 */
#include "core/os_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/panic.h"

namespace webshell {

void fill_os_random(std::span<uint8_t> out) {
    size_t filled = 0;
    while (filled < out.size()) {
        ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            panic(std::string("the operating system's random source failed: ") + std::strerror(errno));
        }
        // getrandom may deliver fewer bytes than asked for, so the next round continues after the
        // filled part.
        filled += static_cast<size_t>(n);
    }
}

std::string random_hex(size_t bytes) {
    std::vector<uint8_t> raw(bytes);
    fill_os_random(raw);
    constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes * 2);
    for (uint8_t byte : raw) {
        // High half first, so 0x0f becomes "0f" and keeps its leading zero.
        text += kHex[byte >> 4];
        text += kHex[byte & 0xf];
    }
    return text;
}

}  // namespace webshell
