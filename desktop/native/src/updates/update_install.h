#pragma once
// Installs the newest version and restarts: APT through pkexec for a Debian
// install, the signed image through the updater for an application image.
#include "core/app.h"
#include "core/error.h"

namespace tarnwick_desktop_lib::updates {

inline constexpr const char* kNoUpdateText = "No update is available.";
inline constexpr const char* kDownloadPageText = "This installation updates via the download page, not in-app.";
inline constexpr const char* kProgressEvent = "desktop-update-progress";

// Success means the restart has been requested. Neither the offered update nor the last-check record changes.
webshell::Status install_update_now(webshell::App& app);

}  // namespace tarnwick_desktop_lib::updates
