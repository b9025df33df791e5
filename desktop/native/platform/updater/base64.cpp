/*
 * Decodes Base64 four characters at a time into a 24-bit group, from which one to three bytes are
 * taken depending on the padding.
 */
#include "updater/base64.h"

namespace webshell::updater {

namespace {
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::optional<std::vector<uint8_t>> base64_decode(std::string_view text) {
    // Empty text passes and gives an empty vector, not nullopt.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int padding = 0;
        uint32_t group = 0;
        for (size_t j = 0; j < 4; ++j) {
            char c = text[i + j];
            if (c == '=') {
                // Padding only at the very end, and at most two.
                if (!last || j < 2) {
                    return std::nullopt;
                }
                ++padding;
                // The zero bits keep the real ones in place, so the byte positions below hold for
                // padded groups too.
                group <<= 6;
                continue;
            }
            // Nothing may follow a padding character: "TQ=A" is refused.
            if (padding > 0) {
                return std::nullopt;
            }
            int value = sextet(c);
            if (value < 0) {
                return std::nullopt;
            }
            group = (group << 6) | static_cast<uint32_t>(value);
        }
        // "TWE=" gives the group 0x4D6100 and yields 4D 61; "TQ==" gives 0x4D0000 and yields only
        // 4D.
        out.push_back(static_cast<uint8_t>(group >> 16));
        if (padding < 2) {
            out.push_back(static_cast<uint8_t>(group >> 8));
        }
        if (padding < 1) {
            out.push_back(static_cast<uint8_t>(group));
        }
    }
    return out;
}

}  // namespace webshell::updater
