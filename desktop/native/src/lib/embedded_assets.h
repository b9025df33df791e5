#pragma once
#include <memory>

#include "core/context.h"

namespace tarnwick_desktop_lib {

// The application's own copy of the compiled-in asset table, behind the
// shell's asset interface.
std::shared_ptr<const webshell::AssetProvider> embedded_assets();

}  // namespace tarnwick_desktop_lib
