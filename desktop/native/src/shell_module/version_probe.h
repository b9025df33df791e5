#pragma once
// Runs "{binary} --version" with its output captured and thrown away, waiting
// at most a time limit (then the child is killed), so a hanging binary cannot
// hold the status command for ever.
#include <filesystem>

#include "core/environment.h"
#include "core/error.h"
#include "core/timings.h"

namespace tarnwick_desktop_lib::shell_module {

inline constexpr webshell::TimingKey kVersionProbeTimeout{"shell_module.version_probe_timeout", std::chrono::seconds(10)};

enum class ProbeOutcome { Exited, TimedOut };

// Fails only when the process could not be started at all.
webshell::Result<ProbeOutcome> probe_version(const std::filesystem::path& binary, const webshell::Environment& env,
                                             webshell::Duration time_limit);

}  // namespace tarnwick_desktop_lib::shell_module
