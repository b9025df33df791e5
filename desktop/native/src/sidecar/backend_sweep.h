#pragma once
// The sweep of leftover backend processes. It ends only processes whose whole
// command line is one of our bundled backend program paths (with any
// arguments), never a process that merely mentions the name "py_backend".
#include <filesystem>
#include <string>
#include <vector>

#include "core/app.h"

namespace tarnwick_desktop_lib::sidecar {

// Records program paths of this installation (the lookup calls it).
void remember_backend_programs(const std::vector<std::filesystem::path>& paths);

// Forgets every remembered path: a test's world is an installation of its own.
void forget_backend_programs();

// The pattern for "pkill -f -x": any remembered path, alone or followed by arguments.
std::string sweep_pattern(const std::vector<std::filesystem::path>& paths);

// Prints its line and runs `pkill` (from the search path) on the remembered
// paths; runs nothing when no path is known. Failures are ignored.
void kill_lingering_backends();

// At start, before any backend of this run exists: ends the processes of this
// installation's backend program that outlived an earlier run which was killed
// (SIGKILL, a crash) and so never stopped them.
void sweep_leftover_backends(const webshell::App& app);

}  // namespace tarnwick_desktop_lib::sidecar
