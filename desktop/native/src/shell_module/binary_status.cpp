/*
 * Builds the JSON reply that tells whether the binary is installed and where. File paths may hold
 * arbitrary bytes, so the path goes through lossy_utf8 first.
 */
#include "shell_module/binary_status.h"

namespace tarnwick_desktop_lib::shell_module {

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The lead byte's high bits give the sequence length; 0 marks a byte that can't start one,
        // such as a stray continuation byte.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        bool valid = length > 0 && i + length <= bytes.size();
        uint32_t point = length == 1 ? c : length == 2 ? (c & 0x1f) : length == 3 ? (c & 0x0f) : (c & 0x07);
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next >> 6) == 0x2;
            // Each continuation byte adds six bits: c3 a9 gives 0x03, then 0xe9.
            point = (point << 6) | (next & 0x3f);
        }
        if (valid) {
            // Overlong forms, surrogates and points past U+10FFFF are not UTF-8.
            const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
            // For example, c0 af decodes to 0x2f, below the two-byte minimum of 0x80, and is
            // refused.
            valid = point >= minimum[length] && point <= 0x10ffff && (point < 0xd800 || point > 0xdfff);
        }
        if (valid) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out.append("\xef\xbf\xbd");
            // Only one byte is skipped, so a truncated e2 82 yields two replacement characters.
            i += 1;
        }
    }
    return out;
}

webshell::Json serialize_binary_status(const BinaryStatus& status) {
    webshell::Json reply = webshell::Json::object();
    reply["installed"] = status.installed;
    if (status.installed && status.path) {
        reply["path"] = lossy_utf8(status.path->native());
    } else {
        reply["path"] = nullptr;
    }
    return reply;
}

}  // namespace tarnwick_desktop_lib::shell_module
