#pragma once
// The PHC string format: "$id[$v=version][$name=value,...][$salt[$hash]]",
// with salt and hash in B64 (standard Base64 alphabet, no "=" padding).
// Parsing judges only the structure; what the fields mean is for the verifier.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick_desktop_lib::app_lock {

struct PhcParam {
    std::string name;
    std::string value;
    friend bool operator==(const PhcParam&, const PhcParam&) = default;
};

struct PhcString {
    std::string algorithm;
    std::optional<uint32_t> version;
    std::vector<PhcParam> params;
    std::optional<std::string> salt;  // B64 text
    std::optional<std::string> hash;  // B64 text
    friend bool operator==(const PhcString&, const PhcString&) = default;

    // The value of a named parameter, if present.
    std::optional<std::string_view> param(std::string_view name) const;
};

std::optional<PhcString> parse_phc_string(std::string_view text);
std::string format_phc_string(const PhcString& phc);

std::string b64_encode(std::span<const uint8_t> bytes);
// Strict: no padding, no characters outside the alphabet, no stray trailing bits.
std::optional<std::vector<uint8_t>> b64_decode(std::string_view text);

}  // namespace tarnwick_desktop_lib::app_lock
