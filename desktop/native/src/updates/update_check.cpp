/*
 * Runs one update check along the APT or the updater road and reduces it to one of three outcomes.
 * Both roads publish an offer when they find a version and withdraw the old one when they find
 * none. The outcome is recorded last, after the offer has been changed. Settings, transport and
 * environment are derived from the app on each call, so the functions here keep no state of their
 * own.
 */
#include "updates/update_check.h"

#include "apt_update/apt_latest.h"
#include "apt_update/deb_install.h"
#include "apt_update/package_index.h"
#include "updates/version_triplet.h"

namespace tarnwick_desktop_lib::updates {

namespace {

nlohmann::json updater_settings(const webshell::App& app) {
    const auto& plugins = app.context().config.plugins;
    auto found = plugins.find("updater");
    // Without an "updater" section the settings are a null JSON value, and from_json decides what
    // becomes of it.
    nlohmann::json settings = found == plugins.end() ? nlohmann::json() : found->second;
#ifdef TARNWICK_TEST_BUILD
    // Builds made for tests may point the updater at a local update server, so that no
    // test reaches the maker's host (its certificate comes through SSL_CERT_FILE).
    if (auto endpoint = update_environment(app).get_non_empty("TARNWICK_TEST_UPDATE_ENDPOINT")) {
        if (!settings.is_object()) {
            settings = nlohmann::json::object();
        }
        settings["endpoints"] = nlohmann::json::array({*endpoint});
    }
#endif
    return settings;
}

// This road has no error outcome: when no latest version comes back, for whatever reason, the
// result is UpToDate and the offer is withdrawn.
UpdateCheckOutcome check_debian(webshell::App& app) {
    std::string running = running_version(app);
    auto transport = update_transport(app);
    auto latest = apt_update::apt_latest_version(running, update_environment(app), package_index_url_for(app),
                                                 *transport);
    if (!latest) {
        clear_available_update(app);
        return UpToDate{};
    }
    // The fields are filled by position: no notes, no publication date, not mandatory, able to
    // install itself.
    UpdateInfo info{running, latest->version, std::nullopt, std::nullopt, false, true};
    publish_update_available(app, info);
    return Available{info};
}

UpdateCheckOutcome check_updater(webshell::App& app) {
    auto updater = build_updater(app);
    // Both error returns come before the offer is touched, so a failed check leaves an earlier
    // offer standing.
    if (!updater) {
        return CheckError{updater.error().message};
    }
    auto update = updater->check();
    if (!update) {
        return CheckError{update.error().message};
    }
    // Two layers are unpacked here: the outer one tells failure from success, the inner one
    // whether there is an update.
    if (!update->has_value()) {
        clear_available_update(app);
        return UpToDate{};
    }
    // The reference points into the local result, so it must not be used beyond this function.
    const webshell::updater::Update& offered = **update;
    UpdateInfo info{offered.current_version,
                    offered.version,
                    offered.notes,
                    offered.pub_date,
                    mandatory_from_manifest(offered.raw_json, offered.current_version),
                    apt_update::can_self_install(update_environment(app))};
    publish_update_available(app, info);
    return Available{info};
}

}  // namespace

std::string running_version(const webshell::App& app) { return app.context().config.version; }

const webshell::Environment& update_environment(const webshell::App& app) { return app.paths().environment(); }

std::shared_ptr<webshell::updater::HttpTransport> update_transport(const webshell::App& app) {
    return webshell::updater::make_default_transport(update_environment(app));
}

// Settings that cannot be read give no URL instead of an error, and only the first endpoint
// counts.
std::optional<std::string> package_index_url_for(const webshell::App& app) {
    auto settings = webshell::updater::UpdaterSettings::from_json(updater_settings(app));
    if (!settings) {
        return std::nullopt;
    }
    return apt_update::package_index_url(settings->endpoints.front());
}

webshell::Result<webshell::updater::Updater> build_updater(const webshell::App& app) {
    auto settings = webshell::updater::UpdaterSettings::from_json(updater_settings(app));
    if (!settings) {
        return std::unexpected(settings.error());
    }
    webshell::updater::UpdaterConfig config;
    config.settings = std::move(*settings);
    config.current_version = running_version(app);
    config.headers = {{kChannelHeader, kUpdateChannel}};
    config.transport = update_transport(app);
    // An unset or empty APPIMAGE leaves the image path at its default.
    if (auto image = update_environment(app).get_non_empty("APPIMAGE")) {
        config.image_path = *image;
    }
    return webshell::updater::Updater::build(std::move(config));
}

// Fields that are absent or of the wrong type are ignored, so a malformed manifest never makes an
// update mandatory.
bool mandatory_from_manifest(const nlohmann::json& manifest, const std::string& running) {
    if (!manifest.is_object()) {
        return false;
    }
    auto tarnwick = manifest.find("tarnwick");
    if (tarnwick == manifest.end() || !tarnwick->is_object()) {
        return false;
    }
    bool mandatory = false;
    if (auto flag = tarnwick->find("mandatory"); flag != tarnwick->end() && flag->is_boolean()) {
        mandatory = flag->get<bool>();
    }
    if (auto minimum = tarnwick->find("minSupportedVersion"); minimum != tarnwick->end() && minimum->is_string()) {
        auto lowest = parse_version_triplet(minimum->get<std::string>());
        auto current = parse_version_triplet(running);
        // The minimum can only raise the flag, even over an explicit false. Running "1.2.9"
        // against a minimum of "1.2.20" compares 9 with 20 as numbers and is mandatory; a version
        // that does not parse changes nothing.
        if (lowest && current && *current < *lowest) {
            mandatory = true;
        }
    }
    return mandatory;
}

UpdateCheckOutcome run_update_check(webshell::App& app) {
    UpdateCheckOutcome outcome =
        apt_update::is_deb_install(update_environment(app)) ? check_debian(app) : check_updater(app);
    // The offer event has been emitted by now, so a listener that asks for the last check at once
    // may still get the previous record.
    remember_check(outcome);
    return outcome;
}

}  // namespace tarnwick_desktop_lib::updates
