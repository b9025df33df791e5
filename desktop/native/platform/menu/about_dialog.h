#pragma once
// The modal About dialog, filled from AboutMetadata.
#include <gtk/gtk.h>

#include "menu/about_metadata.h"

namespace webshell {

// Shows the dialog over parent (may be null) and returns at once; it closes itself.
void show_about_dialog(GtkWindow* parent, const AboutMetadata& metadata);

}  // namespace webshell
