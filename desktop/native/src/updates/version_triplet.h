#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarnwick_desktop_lib::updates {

// Exactly three decimal parts "major.minor.patch" (each may carry a leading "+"), after trimming.
std::optional<std::tuple<uint64_t, uint64_t, uint64_t>> parse_version_triplet(std::string_view text);

}  // namespace tarnwick_desktop_lib::updates
