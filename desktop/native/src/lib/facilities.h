#pragma once
#include "gtk/application.h"

namespace tarnwick_desktop_lib {

// Registers, in this order: shell, dialog, fs, opener, deep-link, updater.
void register_facilities(webshell::AppBuilder& builder);

}  // namespace tarnwick_desktop_lib
