/*
 * Reads text such as "1.2.20" as three unsigned numbers, returned as a tuple that compares them in
 * order.
 */
#include "updates/version_triplet.h"

#include "apt_update/deb_version.h"

namespace tarnwick_desktop_lib::updates {

std::optional<std::tuple<uint64_t, uint64_t, uint64_t>> parse_version_triplet(std::string_view text) {
    text = apt_update::trim_whitespace(text);
    uint64_t parts[3] = {};
    for (size_t i = 0; i < 3; ++i) {
        size_t dot = text.find('.');
        if ((i < 2) != (dot != std::string_view::npos)) {
            return std::nullopt;  // too few or too many parts
        }
        auto value = apt_update::parse_decimal_u64(text.substr(0, dot));
        if (!value) {
            return std::nullopt;
        }
        parts[i] = *value;
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    }
    return std::tuple{parts[0], parts[1], parts[2]};
}

}  // namespace tarnwick_desktop_lib::updates
