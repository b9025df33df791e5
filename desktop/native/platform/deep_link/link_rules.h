#pragma once
// Which command-line arguments are a deep link, and the URL form links travel in.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"

namespace webshell::deep_link {

struct ParsedUrl {
    std::string scheme;      // lower case
    std::string serialized;  // the parser's normalised text
};

// An absolute URL, or nothing. Text holding spaces or control characters is
// refused: the desktop hands links over percent-encoded.
std::optional<ParsedUrl> parse_url(std::string_view text);

// The schemes under "deep-link" / "desktop" / "schemes" of the plugin
// settings; nothing when there are no deep-link settings at all.
std::optional<std::vector<std::string>> configured_schemes(const AppConfiguration& config);

// An argument list (the program path first) is a link only when exactly one
// argument follows the program path and it parses as a URL of a configured
// scheme. Answers the link's normalised text.
std::optional<std::string> link_from_args(const std::vector<std::string>& args,
                                          const std::optional<std::vector<std::string>>& schemes);

// The link without its query and fragment, which carry one-time codes; for diagnostics.
std::string redacted(std::string_view url);

// The redacted link followed by " sha256=" and the digest of the whole text:
// lets a test tell links apart without the codes ever being written out.
std::string fingerprint(std::string_view url);

}  // namespace webshell::deep_link
