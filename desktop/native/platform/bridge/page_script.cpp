#include "bridge/page_script.h"

#include <sys/random.h>

#include <array>
#include <cstdint>

#include "core/panic.h"

namespace webshell::bridge {

std::string page_script(std::string_view secret) {
    std::string script(page_script_template());
    constexpr std::string_view kPlaceholder = "@BRIDGE_SECRET@";
    auto at = script.find(kPlaceholder);
    if (at == std::string::npos) {
        panic("the bridge script has no place for its secret");
    }
    script.replace(at, kPlaceholder.size(), secret);
    return script;
}

std::string new_page_secret() {
    std::array<uint8_t, 32> bytes{};
    size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            panic("the kernel's random source failed");
        }
        filled += static_cast<size_t>(got);
    }
    constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : bytes) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0xf];
    }
    return text;
}

}  // namespace webshell::bridge
