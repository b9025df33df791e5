#pragma once
// The maker's Debian repository index and the highest version it lists for our package.
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick_desktop_lib::apt_update {

inline constexpr const char* kPackageIndexPath = "/apt/dists/stable/main/binary-amd64/Packages";

// The index on the same host as the update endpoint template; nothing when the template is no https URL.
std::optional<std::string> package_index_url(std::string_view endpoint_template);

// The body as text in the charset its Content-Type names (UTF-8 when none).
std::string decode_index_body(std::string_view body, std::optional<std::string_view> content_type);

// The highest "Version:" of the "tarn-wick" stanzas, compared as Debian versions.
std::optional<std::string> best_listed_version(std::string_view index_text);

}  // namespace tarnwick_desktop_lib::apt_update
