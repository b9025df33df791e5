#pragma once
// The compact lists of desktop/native/capabilities/, compiled in.
#include <string_view>

namespace tarnwick_desktop_lib::capabilities {

std::string_view manifest_lists();
std::string_view capability_list();

}  // namespace tarnwick_desktop_lib::capabilities
