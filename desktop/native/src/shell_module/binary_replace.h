#pragma once
// Writing the new binary beside the old one and moving it into place.
#include <filesystem>

#include "core/error.h"

namespace tarnwick_desktop_lib::shell_module {

// The sibling a new binary is written to before it replaces the old one.
std::filesystem::path staging_path_for(const std::filesystem::path& binary_path);

// Moves `staged` over `binary_path` in one rename; when they are on different
// file systems, copies to the staging sibling first (keeping the mode).
webshell::Status move_into_place(const std::filesystem::path& staged, const std::filesystem::path& binary_path);

std::string errno_message(int error);

}  // namespace tarnwick_desktop_lib::shell_module
