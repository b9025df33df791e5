#pragma once
// Deep links (implemented with the deep-link facility).
#include "core/app.h"
#include "core/error.h"

namespace tarnwick_desktop_lib {

// The set-up step's deep-link work: listens for "deep-link://new-url", then
// registers every configured desktop scheme; the first failure is returned.
webshell::Status install_deep_links(const webshell::AppHandle& app);

}  // namespace tarnwick_desktop_lib
