#pragma once
// The package upgrade through APT with elevated rights from pkexec.
#include <optional>
#include <string>
#include <vector>

#include "apt_update/system_program.h"
#include "core/environment.h"
#include "core/error.h"

namespace tarnwick_desktop_lib::apt_update {

inline constexpr const char* kCancelledText = "Update cancelled \u2014 authentication was dismissed.";

// The one script pkexec runs; it is built from constants only, so no outside text ever reaches the shell.
std::string upgrade_script();
// pkexec's arguments: "/bin/sh", "-c", the script.
std::vector<std::string> pkexec_arguments();

// The outcome of the pkexec run as the user reads it.
webshell::Status upgrade_outcome(const webshell::Result<ProgramExit>& run);

// Runs pkexec with the application's standard streams and waits. Blocking.
webshell::Status apt_upgrade_blocking(const webshell::Environment& env);

// After a successful run: the installed package must now be newer than the
// running version, or the upgrade changed nothing and is no success.
webshell::Status check_upgrade_took_effect(const std::string& running_version, const webshell::Environment& env);

}  // namespace tarnwick_desktop_lib::apt_update
