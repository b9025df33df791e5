#pragma once
// How a request of the window's own scheme becomes an asset: the request
// path's lookup key, the candidates tried in order, the MIME type and the
// page's content security policy.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"

namespace webshell::assets {

// The start page, and the last candidate of every request.
inline constexpr std::string_view kStartPage = "/index.html";

// Drops one trailing "/", percent-decodes, drops one leading "/"; an empty
// path means "index.html". The key is the result with a leading "/".
std::string lookup_key_for_request(std::string_view request_path);

// The key as is, with ".html", with "/index.html", and last the start page.
std::array<std::string, 4> lookup_candidates(const std::string& key);

struct ServedAsset {
    std::string key;  // the candidate that answered
    std::vector<uint8_t> bytes;
};

// The first candidate the provider answers, or nothing when not even the
// start page decodes.
std::optional<ServedAsset> resolve_request(const AssetProvider& assets, std::string_view request_path);

// By the file name's extension; "application/octet-stream" for the rest.
std::string_view mime_type_for(std::string_view asset_path);

bool is_html_page(std::string_view asset_path);

// The configured policy with the hash sources added: script entries to
// script-src, style entries to style-src. A missing directive is created from
// default-src's sources, which is what it would otherwise fall back to.
std::string policy_with_hashes(std::string_view policy, const CspHashSequence& hashes);

}  // namespace webshell::assets
