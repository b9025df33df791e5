/*
 * Splits a slash-separated name and works out its "." and ".." parts purely on the text, without
 * touching the file system.
 */
#include "shell_module/enclosed_path.h"

namespace tarnwick_desktop_lib::shell_module {

std::optional<std::vector<std::string>> enclosed_components(std::string_view name) {
    if (name.find('\0') != std::string_view::npos || name.starts_with('/')) {
        return std::nullopt;
    }
    std::vector<std::string> components;
    while (!name.empty()) {
        const size_t slash = name.find('/');
        std::string_view part = name.substr(0, slash);
        name = slash == std::string_view::npos ? std::string_view{} : name.substr(slash + 1);
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            // The check runs at each "..", so a name that climbs out and returns is refused too:
            // "a/../../a" has an empty list at the second "..".
            if (components.empty()) {
                return std::nullopt;
            }
            components.pop_back();
            continue;
        }
        components.emplace_back(part);
    }
    return components;
}

}  // namespace tarnwick_desktop_lib::shell_module
