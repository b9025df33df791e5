#pragma once
// One update check: the APT road for a Debian install, the updater road otherwise.
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "core/app.h"
#include "updater/updater.h"
#include "updates/update_check_record.h"

namespace tarnwick_desktop_lib::updates {

inline constexpr const char* kUpdateChannel = "stable";
inline constexpr const char* kChannelHeader = "X-Tarnwick-Channel";

// The running version as configured ("1.2.20").
std::string running_version(const webshell::App& app);
// The environment snapshot the update code reads (APPIMAGE, PATH, SSL_CERT_FILE).
const webshell::Environment& update_environment(const webshell::App& app);
// The HTTP client for the update requests.
std::shared_ptr<webshell::updater::HttpTransport> update_transport(const webshell::App& app);
// The repository index on the update endpoint's host.
std::optional<std::string> package_index_url_for(const webshell::App& app);

// The updater from the configured endpoints and public key, sending the channel header on every request.
webshell::Result<webshell::updater::Updater> build_updater(const webshell::App& app);

// "tarnwick"."mandatory" when it is a bool, or the running version below "tarnwick"."minSupportedVersion".
bool mandatory_from_manifest(const nlohmann::json& manifest, const std::string& running);

// Runs one check, offers or withdraws the update, and records the outcome.
UpdateCheckOutcome run_update_check(webshell::App& app);

}  // namespace tarnwick_desktop_lib::updates
