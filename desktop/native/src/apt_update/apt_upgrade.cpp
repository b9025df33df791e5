/*
 * Upgrades the package by running a fixed apt-get script through pkexec, then turns the exit code
 * into a message. A zero exit alone doesn't prove that anything changed, so
 * check_upgrade_took_effect compares the installed version afterwards.
 */
#include "apt_update/apt_upgrade.h"

#include "apt_update/deb_install.h"
#include "apt_update/deb_version.h"

namespace tarnwick_desktop_lib::apt_update {

namespace {
// "|| true" lets the install go ahead when refreshing the lists fails. The trailing space
// separates the options from the package name appended later.
constexpr const char* kScriptPrefix =
    "apt-get update || true; DEBIAN_FRONTEND=noninteractive apt-get install --only-upgrade -y ";
}  // namespace

std::string upgrade_script() { return std::string(kScriptPrefix) + kPackageName; }

std::vector<std::string> pkexec_arguments() { return {"/bin/sh", "-c", upgrade_script()}; }

webshell::Status upgrade_outcome(const webshell::Result<ProgramExit>& run) {
    if (!run) {
        return webshell::fail("Could not launch the system updater (pkexec): " + run.error().message);
    }
    if (run->code == 0) {
        return webshell::ok();
    }
    // pkexec uses 126 for a dismissed dialog and 127 when authorization isn't obtained.
    if (run->code == 126 || run->code == 127) {
        return webshell::fail(kCancelledText);
    }
    // An exit code of 100 reads "Some(100)"; a run that ended without a code reads "None".
    std::string code = run->code ? "Some(" + std::to_string(*run->code) + ")" : "None";
    return webshell::fail("The update failed (apt exited " + code + ").");
}

webshell::Status apt_upgrade_blocking(const webshell::Environment& env) {
    return upgrade_outcome(run_inheriting("pkexec", pkexec_arguments(), env));
}

webshell::Status check_upgrade_took_effect(const std::string& running_version, const webshell::Environment& env) {
    auto installed = installed_version(env);
    if (installed && deb_version_newer(*installed, running_version)) {
        return webshell::ok();
    }
    return webshell::fail("The update finished without installing a newer version of Tarnwick (installed: " +
                          installed.value_or("unknown") + "). Check that the package repository is reachable.");
}

}  // namespace tarnwick_desktop_lib::apt_update
