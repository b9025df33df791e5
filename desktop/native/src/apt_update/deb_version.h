#pragma once
// Debian package versions as this program compares them: the epoch and the
// Debian revision are dropped and the first three dot-separated parts must be
// plain decimal numbers; anything else never counts as newer.
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarnwick_desktop_lib::apt_update {

using DebVersionTriplet = std::tuple<uint64_t, uint64_t, uint64_t>;

// A decimal u64 with an optional leading "+"; nothing for "", "+", other characters or an overflow.
std::optional<uint64_t> parse_decimal_u64(std::string_view text);

std::optional<DebVersionTriplet> parse_deb_version(std::string_view text);
// True exactly when both parse and a is greater than b.
bool deb_version_newer(std::string_view a, std::string_view b);

std::string_view trim_whitespace(std::string_view text);

}  // namespace tarnwick_desktop_lib::apt_update
