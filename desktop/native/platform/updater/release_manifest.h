#pragma once
// The release manifest the update endpoint answers with (see "Update protocol" in docs/ARCHITECTURE.md).
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/error.h"

namespace webshell::updater {

struct ReleaseManifest {
    std::string version;
    SemanticVersion parsed_version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;  // only when "pub_date" is a JSON text
    std::string url;                      // the image for this target and architecture
    std::string signature;                // the minisign signature file, as text or Base64 of it
    nlohmann::json raw;                   // the whole manifest, for keys read elsewhere
};

// Picks the download of "{target}-{arch}" from "platforms", else the top-level "url"/"signature".
Result<ReleaseManifest> parse_release_manifest(std::string_view body, std::string_view target, std::string_view arch);

}  // namespace webshell::updater
