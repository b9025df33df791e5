#pragma once
// The descriptor of the front-end compiled into this executable. Its
// definition is generated at build time from the front-end export.
#include "assets/asset_table.h"

namespace tarnwick_desktop_lib {

webshell::assets::EmbeddedAssetTableData embedded_frontend_table();

}  // namespace tarnwick_desktop_lib
