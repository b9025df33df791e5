/*
 * Looks for a newer version first on disk through dpkg, and asks the repository index only when
 * the disk has none. An already installed newer version therefore needs no network and is returned
 * even if the repository lists a higher one.
 */
#include "apt_update/apt_latest.h"

#include "apt_update/deb_install.h"
#include "apt_update/deb_version.h"
#include "apt_update/package_index.h"

namespace tarnwick_desktop_lib::apt_update {

std::optional<AptVersion> apt_latest_version(const std::string& running_version, const webshell::Environment& env,
                                             const std::optional<std::string>& index_url,
                                             webshell::updater::HttpTransport& transport) {
    auto installed = installed_version(env);
    if (installed && deb_version_newer(*installed, running_version)) {
        return AptVersion{*installed, false};
    }
    // Without an index address, only the installed version can be reported.
    if (!index_url) {
        return std::nullopt;
    }
    webshell::updater::HttpRequest request{*index_url, {}, webshell::timing(kIndexTimeout)};
    auto reply = webshell::updater::get_to_memory(transport, request);
    if (!reply) {
        return std::nullopt;
    }
    // The status is not examined: an error page lists no stanza for the package.
    std::optional<std::string_view> content_type;
    if (reply->head.content_type) {
        content_type = *reply->head.content_type;
    }
    auto best = best_listed_version(decode_index_body(reply->body, content_type));
    // Comparing with the installed version when it is known avoids offering an upgrade to what
    // dpkg already has. Equal or unparsable versions offer nothing.
    const std::string& baseline = installed ? *installed : running_version;
    if (best && deb_version_newer(*best, baseline)) {
        return AptVersion{*best, true};
    }
    return std::nullopt;
}

}  // namespace tarnwick_desktop_lib::apt_update
