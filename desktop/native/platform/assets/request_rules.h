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

// The scheme serves two origins from the one table: the main application
// (host "localhost") and the report application (host "reports"), whose
// pages live under "/reports". Each origin answers only its own files, so a
// report page is never same-origin with the main page it is framed in.
enum class AssetOrigin { Main, ReportApp };

inline constexpr std::string_view kReportAppPath = "/reports";

// "localhost" or "reports"; nothing for any other host.
std::optional<AssetOrigin> origin_for_host(std::string_view host);

// True for "/reports" and every key below it.
bool is_report_app_key(std::string_view key);

// The first candidate the provider answers that belongs to the origin, or
// nothing when not even the start page decodes. The report origin has no
// start-page fallback: an unknown path there is not found.
std::optional<ServedAsset> resolve_request(const AssetProvider& assets, std::string_view request_path,
                                           AssetOrigin origin = AssetOrigin::Main);

// By the file name's extension; "application/octet-stream" for the rest.
std::string_view mime_type_for(std::string_view asset_path);

bool is_html_page(std::string_view asset_path);

// The configured policy with the hash sources added: script entries to
// script-src, style entries to style-src. A missing directive is created from
// default-src's sources, which is what it would otherwise fall back to.
std::string policy_with_hashes(std::string_view policy, const CspHashSequence& hashes);

}  // namespace webshell::assets
