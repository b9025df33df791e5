/*
 * Reduces a Debian version to three numbers and compares those. The epoch and the package revision
 * are cut off first, so two versions that differ only there count as equal. Text that doesn't fit
 * the pattern gives no triplet, and a comparison involving it is false.
 */
#include "apt_update/deb_version.h"

#include <charconv>
#include <vector>

namespace tarnwick_desktop_lib::apt_update {

namespace {
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

std::string_view trim_whitespace(std::string_view text) {
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Allows one leading plus sign, then digits only. Empty text and values too large for 64 bits give
// nothing.
std::optional<uint64_t> parse_decimal_u64(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// "1:2.3.4-5" loses "1:" and "-5" and becomes 2, 3, 4. "2.3" has too few parts and "2.3.4~rc1" has
// a third part that isn't a number, so both give nothing.
std::optional<DebVersionTriplet> parse_deb_version(std::string_view text) {
    text = trim_whitespace(text);
    if (auto colon = text.rfind(':'); colon != std::string_view::npos) {
        text.remove_prefix(colon + 1);
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        text = text.substr(0, dash);
    }
    uint64_t parts[3] = {};
    for (size_t i = 0; i < 3; ++i) {
        size_t dot = text.find('.');
        if (i < 2 && dot == std::string_view::npos) {
            return std::nullopt;
        }
        // With no dot left, npos takes the whole remainder as the last part.
        auto value = parse_decimal_u64(text.substr(0, dot));
        if (!value) {
            return std::nullopt;
        }
        parts[i] = *value;
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    }
    return DebVersionTriplet{parts[0], parts[1], parts[2]};
}

// False means "not known to be newer", so swapping the arguments doesn't give the opposite answer
// for equal or unparsable versions.
bool deb_version_newer(std::string_view a, std::string_view b) {
    auto left = parse_deb_version(a);
    auto right = parse_deb_version(b);
    return left && right && *left > *right;
}

}  // namespace tarnwick_desktop_lib::apt_update
