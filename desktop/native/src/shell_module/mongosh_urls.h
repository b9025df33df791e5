#pragma once
// The compiled-in list of mongosh archives, read with the JSON reader's usual
// record rules: members in any order, unknown members skipped, a missing or
// repeated member an error, or a record written as an array of its values.
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tarnwick_desktop_lib::shell_module {

struct PlatformArtifact {
    std::string url;
    std::string sha256;
};

struct MongoshUrls {
    PlatformArtifact darwin_x64;
    PlatformArtifact darwin_arm64;
    PlatformArtifact win32_x64;
    PlatformArtifact linux_x64;

    // The artifact for a platform key ("linux-x64", ...), if it is one of the four.
    const PlatformArtifact* find(std::string_view key) const;
};

webshell::Result<MongoshUrls> parse_mongosh_urls(std::string_view document);

// This build's platform key: operating-system word and architecture word.
std::string current_platform_key();

}  // namespace tarnwick_desktop_lib::shell_module
