#pragma once
// Where the bundled backend program lives: "binaries/py_backend" under the
// resource directory, then under the running executable's directory.
#include <filesystem>
#include <vector>

#include "core/app.h"
#include "core/error.h"
#include "core/events.h"

namespace tarnwick_desktop_lib::sidecar {

inline constexpr const char* kCouldNotResolveBackendPath = "Could not resolve the bundled backend path";

// The candidates in order; empty when neither directory can be resolved.
std::vector<std::filesystem::path> backend_program_candidates(const webshell::App& app);

// The first candidate that exists (links followed), else the first candidate.
// Also remembers the candidates for the leftover sweep.
webshell::Result<std::filesystem::path> resolve_backend_program_path(const webshell::App& app);

// Whether the file's metadata can be read, following links.
bool program_exists(const std::filesystem::path& path);

// Mode 0755 (following a link); a failure is printed and otherwise ignored.
void make_executable(const std::filesystem::path& path);

// {"installed": true, "path": ...} after making the program executable, or
// {"installed": false, "path": null}.
webshell::Result<webshell::Json> backend_binary_status(const webshell::App& app);

}  // namespace tarnwick_desktop_lib::sidecar
