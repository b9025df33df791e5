#pragma once
// The reply of the binary checks: {"installed": bool, "path": text or null}.
#include <filesystem>
#include <optional>
#include <string>

#include "core/events.h"

namespace tarnwick_desktop_lib::shell_module {

struct BinaryStatus {
    bool installed = false;
    std::optional<std::filesystem::path> path;  // set exactly when installed
    friend bool operator==(const BinaryStatus&, const BinaryStatus&) = default;
};

// Keys in the order "installed", "path"; bytes of the path that are not UTF-8
// become U+FFFD.
webshell::Json serialize_binary_status(const BinaryStatus& status);

std::string lossy_utf8(std::string_view bytes);

}  // namespace tarnwick_desktop_lib::shell_module
