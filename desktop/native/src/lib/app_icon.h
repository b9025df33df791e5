#pragma once
#include "core/context.h"

namespace tarnwick_desktop_lib {
// The 32 x 32 window icon, raw RGBA pixels compiled in as a constant table.
webshell::Icon app_icon();
}  // namespace tarnwick_desktop_lib
