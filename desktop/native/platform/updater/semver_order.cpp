/*
 * Orders two semantic versions by comparing major, minor and patch as numbers and, if these are
 * equal, the pre-release texts identifier by identifier. The first difference decides.
 */
#include "updater/semver_order.h"

#include <charconv>
#include <string_view>
#include <vector>

namespace webshell::updater {

namespace {

// Empty parts are kept, so the result has at least one element; "rc.1" gives "rc" and "1".
std::vector<std::string_view> identifiers(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

// The whole part must be digits: "10" passes, while "1a" stops early and counts as text.
bool numeric(std::string_view part, uint64_t& value) {
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    return !part.empty() && error == std::errc{} && end == part.data() + part.size();
}

std::strong_ordering compare_pre_release(std::string_view a, std::string_view b) {
    if (a == b) {
        return std::strong_ordering::equal;
    }
    if (a.empty()) {
        return std::strong_ordering::greater;  // a release outranks its pre-releases
    }
    if (b.empty()) {
        return std::strong_ordering::less;
    }
    auto left = identifiers(a);
    auto right = identifiers(b);
    for (size_t i = 0; i < left.size() && i < right.size(); ++i) {
        uint64_t x = 0;
        uint64_t y = 0;
        bool x_numeric = numeric(left[i], x);
        bool y_numeric = numeric(right[i], y);
        if (x_numeric && y_numeric) {
            // Comparing as numbers puts "rc.9" below "rc.10"; a text comparison would reverse
            // them.
            if (auto order = x <=> y; order != 0) {
                return order;
            }
        } else if (x_numeric != y_numeric) {
            // A numeric identifier ranks below a textual one, so "1" comes before "alpha".
            return x_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto order = left[i].compare(right[i]); order != 0) {
            return order < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
        }
    }
    // All shared identifiers are equal here, so the longer list wins: "alpha" ranks below
    // "alpha.1".
    return left.size() <=> right.size();
}

}  // namespace

std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
    if (auto order = a.major <=> b.major; order != 0) return order;
    if (auto order = a.minor <=> b.minor; order != 0) return order;
    if (auto order = a.patch <=> b.patch; order != 0) return order;
    return compare_pre_release(a.pre_release, b.pre_release);
}

}  // namespace webshell::updater
