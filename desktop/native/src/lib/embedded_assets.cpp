#include "lib/embedded_assets.h"

namespace tarnwick_desktop_lib {

std::shared_ptr<const webshell::AssetProvider> embedded_assets() { return nullptr; }

}  // namespace tarnwick_desktop_lib
