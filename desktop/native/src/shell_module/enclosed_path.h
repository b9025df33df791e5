#pragma once
// The path rule for ZIP entry names: an entry must stay inside the directory
// it would be unpacked into.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick_desktop_lib::shell_module {

// The name's components with "." dropped and ".." applied, or nothing when the
// name holds a NUL byte, begins at the root, or climbs above its top at any
// point ("a/../mongosh" is fine, "a/../../x" is not).
std::optional<std::vector<std::string>> enclosed_components(std::string_view name);

}  // namespace tarnwick_desktop_lib::shell_module
