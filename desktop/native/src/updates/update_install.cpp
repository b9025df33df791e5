/*
 * Looks up the newest version again, without using the stored offer, installs it and requests a
 * restart. A Debian install goes through APT; otherwise the updater replaces the image, or the
 * call fails with the download-page text when self-install is not possible. Each failure returns
 * at once, so the restart is requested only after a successful install or when APT has nothing to
 * upgrade.
 */
#include "updates/update_install.h"

#include <exception>

#include "apt_update/apt_latest.h"
#include "apt_update/apt_upgrade.h"
#include "apt_update/deb_install.h"
#include "core/task_runtime.h"
#include "updates/update_check.h"

namespace tarnwick_desktop_lib::updates {

namespace {

webshell::Status restart(webshell::App& app) { return app.request_restart(); }

webshell::Status install_debian(webshell::App& app) {
    const webshell::Environment& env = update_environment(app);
    std::string running = running_version(app);
    auto transport = update_transport(app);
    auto latest = apt_update::apt_latest_version(running, env, package_index_url_for(app), *transport);
    if (!latest) {
        return webshell::fail(kNoUpdateText);
    }
    // A version was found but needs no upgrade, so APT is skipped and the restart alone is left to
    // do.
    if (!latest->needs_upgrade) {
        return restart(app);
    }
    webshell::Status upgraded;
    try {
        // The task gets its own copy of the environment. get() waits for it to end and rethrows
        // what it threw, which the catch turns into an ordinary failure.
        upgraded = webshell::TaskRuntime::shared()
                       .spawn_blocking([env] { return apt_update::apt_upgrade_blocking(env); })
                       .get();
    } catch (const std::exception& failure) {
        return webshell::fail(std::string("The update worker failed: ") + failure.what());
    }
    if (!upgraded) {
        return upgraded;
    }
    // Success from APT is not enough: this check, given the version still running, must pass too,
    // or the restart is not requested.
    if (auto took_effect = apt_update::check_upgrade_took_effect(running, env); !took_effect) {
        return took_effect;
    }
    return restart(app);
}

webshell::Status install_image(webshell::App& app) {
    auto updater = build_updater(app);
    if (!updater) {
        return std::unexpected(updater.error());
    }
    auto update = updater->check();
    if (!update) {
        return std::unexpected(update.error());
    }
    if (!update->has_value()) {
        return webshell::fail(kNoUpdateText);
    }
    // The callback receives chunk sizes, while the page gets a running sum: chunks of 1000 and 500
    // are reported as 1000 and 1500. The total is null when unknown.
    uint64_t downloaded = 0;
    auto installed = (*update)->download_and_install([&](uint64_t chunk, std::optional<uint64_t> total) {
        downloaded += chunk;
        webshell::Json progress = webshell::Json::object();
        progress["downloaded"] = downloaded;
        progress["total"] = total ? webshell::Json(*total) : webshell::Json(nullptr);
        (void)app.events().emit(kProgressEvent, std::move(progress));
    });
    if (!installed) {
        return installed;
    }
    return restart(app);
}

}  // namespace

webshell::Status install_update_now(webshell::App& app) {
    const webshell::Environment& env = update_environment(app);
    // The Debian test comes first, so such an install never depends on can_self_install.
    if (apt_update::is_deb_install(env)) {
        return install_debian(app);
    }
    if (!apt_update::can_self_install(env)) {
        return webshell::fail(kDownloadPageText);
    }
    return install_image(app);
}

}  // namespace tarnwick_desktop_lib::updates
