#pragma once
// Matching of scope entries: file-system path patterns ("$VAR", "$VAR/*",
// "$VAR/**") and opener URL patterns ("*" stands for any text, but within the
// host only where the pattern goes on with more of the host).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tarnwick_desktop_lib::capabilities {

// The directory a base-directory variable ("$DOWNLOAD") names, or none.
using VariableResolver = std::function<std::optional<std::filesystem::path>(std::string_view variable)>;

struct PathRule {
    enum class Depth { Exact, Children, Recursive };
    std::filesystem::path base;  // resolved like a requested path
    Depth depth = Depth::Exact;
};

// None when the pattern is malformed or its variable does not resolve.
std::optional<PathRule> resolve_path_pattern(std::string_view pattern, const VariableResolver& variables);

// A requested path as the kernel would reach it: absolute, symbolic links of
// its existing part followed, "." and ".." applied. Relative paths and texts
// with a NUL byte are refused. Percent signs are ordinary file-name characters.
webshell::Result<std::filesystem::path> resolve_requested_path(std::string_view text);

bool rule_matches(const PathRule& rule, const std::filesystem::path& resolved);

// A URL as it will be opened: parsed strictly, scheme and host in lower case.
// Refused: user information, a host that decodes to a blank, a control
// character or a URL delimiter, and URLs that have no text form.
webshell::Result<std::string> normalize_url(std::string_view url);
// Glob over the whole text: "*" (and "**") any run of characters, except that
// a "*" inside the pattern's host matches within the host only.
bool url_pattern_matches(std::string_view pattern, std::string_view normalized_url);

}  // namespace tarnwick_desktop_lib::capabilities
