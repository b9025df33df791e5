#pragma once
// Strict standard Base64 (RFC 4648 alphabet, "=" padding required).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace webshell::updater {

// Nothing when the text holds any other character, bad padding or a stray length.
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text);

}  // namespace webshell::updater
