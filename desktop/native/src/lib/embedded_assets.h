#pragma once
#include <memory>

#include "core/context.h"

namespace tarnwick_desktop_lib {

// The front-end files compiled into the executable; null when none are.
std::shared_ptr<const webshell::AssetProvider> embedded_assets();

}  // namespace tarnwick_desktop_lib
