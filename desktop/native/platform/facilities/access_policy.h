#pragma once
// What the page facilities ask before they touch a path or open a URL. The
// program's capability tables answer; the facilities only enforce.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"

namespace webshell {

// The refusal of a path outside the file-system scope, also given when no
// policy is in place.
inline std::string path_refused_message(std::string_view path_text) {
    return "The path " + std::string(path_text) + " is outside the folders Tarnwick may use";
}

class PathAccessPolicy {
public:
    virtual ~PathAccessPolicy() = default;
    // The resolved path to use (symbolic links followed, "." and ".." gone),
    // or the refusal text when the path is outside the file-system scope.
    virtual Result<std::filesystem::path> admit(std::string_view path_text) const = 0;
    // A path the user picked in a dialog joins the scope for the rest of the
    // run; a picked directory brings everything below it.
    virtual void add_picked(const std::filesystem::path& path, bool directory) = 0;
};

class UrlAccessPolicy {
public:
    virtual ~UrlAccessPolicy() = default;
    // The URL to open, or the refusal text when no scope entry admits it.
    virtual Result<std::string> admit(std::string_view url) const = 0;
};

}  // namespace webshell
