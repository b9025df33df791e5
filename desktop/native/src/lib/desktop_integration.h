#pragma once
// Desktop entry and icons of an application image.
#include "core/app.h"

namespace tarnwick_desktop_lib {

// The body of the desktop-integration thread; does nothing unless APPIMAGE is set.
void desktop_integration_thread(webshell::AppHandle app);

}  // namespace tarnwick_desktop_lib
