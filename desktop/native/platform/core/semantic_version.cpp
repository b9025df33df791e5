/*
 * Parses version text into three numbers with optional pre-release and build parts, and writes it
 * back. parse cuts the optional parts off the end first, so that only the dotted numbers remain.
 * Malformed input gives nullopt, never a partly filled version.
 */
#include <charconv>

#include "context.h"

namespace webshell {
namespace {

std::optional<uint64_t> parse_number(std::string_view text) {
    // Leading zeros are refused, so "0" passes and "01" does not.
    if (text.empty() || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow of 64 bits sets error; an unread rest moves end short of the text's end, so "3x"
    // fails.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool valid_identifiers(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    size_t start = 0;
    // The bound includes size() so that a trailing dot is caught: "rc." leaves start at 3, the
    // part there is empty and the text is refused.
    while (start <= text.size()) {
        size_t dot = text.find('.', start);
        std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty()) {
            return false;
        }
        for (char c : part) {
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) {
                return false;
            }
        }
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return true;
}

}  // namespace

std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
    SemanticVersion version;
    // The plus must be cut before the dash, since a build part may hold dashes: "1.2.3-rc.1+a-b"
    // gives build "a-b", then pre-release "rc.1", then "1.2.3".
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        if (!valid_identifiers(version.build)) {
            return std::nullopt;
        }
        text = text.substr(0, plus);
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(text.substr(dash + 1));
        if (!valid_identifiers(version.pre_release)) {
            return std::nullopt;
        }
        text = text.substr(0, dash);
    }
    auto first = text.find('.');
    // Without this guard, npos + 1 would wrap to 0 and the search would restart at the beginning.
    auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) {
        return std::nullopt;
    }
    auto major = parse_number(text.substr(0, first));
    auto minor = parse_number(text.substr(first + 1, second - first - 1));
    auto patch = parse_number(text.substr(second + 1));
    if (!major || !minor || !patch) {
        return std::nullopt;
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::string SemanticVersion::to_string() const {
    std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty()) {
        text += "-" + pre_release;
    }
    if (!build.empty()) {
        text += "+" + build;
    }
    return text;
}

}  // namespace webshell
