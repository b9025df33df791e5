#pragma once
// Where the installed mongosh lives and whether it is there.
#include <filesystem>

#include "core/app.h"
#include "core/error.h"
#include "shell_module/binary_status.h"
#include "sidecar/backend_program.h"

namespace tarnwick_desktop_lib::shell_module {

// The backend supervisor's helper serves the installer too.
using sidecar::make_executable;

inline constexpr const char* kMongoshDirName = "mongosh";
inline constexpr const char* kDataDirFailed = "Failed to get app data directory";

// "mongosh" in the per-user data directory; nothing is created.
webshell::Result<std::filesystem::path> mongosh_dir(const webshell::App& app);
std::filesystem::path mongosh_binary_path(const std::filesystem::path& dir);

// Gate, directory, then: nothing readable at the binary path -> not installed;
// otherwise the "--version" probe runs (making the file executable when it
// cannot start) and the answer is installed with the path.
webshell::Result<BinaryStatus> mongosh_binary_status(const webshell::App& app);

}  // namespace tarnwick_desktop_lib::shell_module
