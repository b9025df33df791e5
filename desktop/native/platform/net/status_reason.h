#pragma once
// The standard reason phrases of HTTP status codes, for texts such as
// "HTTP 404 Not Found" (servers may send any phrase, or none, so we never
// show theirs).
#include <optional>
#include <string>
#include <string_view>

namespace webshell::net {

std::optional<std::string_view> canonical_reason(long status);

// "404 Not Found"; a code without a standard phrase gets "<unknown status code>".
std::string status_with_reason(long status);

}  // namespace webshell::net
