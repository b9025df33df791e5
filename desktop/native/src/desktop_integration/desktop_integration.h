#pragma once
// Desktop entry and icons of an application image.
#include "core/app.h"
#include "core/environment.h"

namespace tarnwick_desktop_lib::desktop_integration {

// How far an installation got; the operation itself stays silent.
enum class DesktopIntegration {
    NotAnImage,     // APPIMAGE or APPDIR unset
    NoDataHome,     // neither an absolute XDG_DATA_HOME nor an absolute HOME
    NoSourceEntry,  // no readable UTF-8 .desktop file in the image
    Unchanged,      // the installed entry already has the same text
    WriteFailed,    // the entry could not be written (icons may have been copied)
    Installed,      // icons copied, entry written, caches refreshed
};

// Copies the image's desktop entry (pointed at the image file) and hicolor
// icons into the user's data home and refreshes the desktop caches, unless the
// installed entry's text is already the same.
DesktopIntegration install_appimage_desktop_entry(const webshell::Environment& env);

// The body of the desktop-integration thread; does nothing unless APPIMAGE is set.
void desktop_integration_thread(webshell::AppHandle app);

}  // namespace tarnwick_desktop_lib::desktop_integration
