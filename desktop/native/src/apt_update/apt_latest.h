#pragma once
// The newer package version for a Debian install: one already on disk (only
// a restart is missing) or the highest one the repository lists.
#include <memory>
#include <optional>
#include <string>

#include "core/environment.h"
#include "core/timings.h"
#include "updater/http_transport.h"

namespace tarnwick_desktop_lib::apt_update {

inline constexpr webshell::TimingKey kIndexTimeout{"apt_update.index_timeout", std::chrono::seconds(10)};

struct AptVersion {
    std::string version;
    bool needs_upgrade = true;  // false: the newer version is installed already
};

// Never fails: every failure (dpkg, network, an error page, no stanza) reads as nothing.
std::optional<AptVersion> apt_latest_version(const std::string& running_version, const webshell::Environment& env,
                                             const std::optional<std::string>& index_url,
                                             webshell::updater::HttpTransport& transport);

}  // namespace tarnwick_desktop_lib::apt_update
