#pragma once
// Runs one of the desktop's helper programs (update-desktop-database,
// xdg-mime, gtk-update-icon-cache) with the program's own standard streams
// and waits for it. Only "could not start" is an error: these tools report
// their own troubles, and their exit status says nothing we act on.
#include <string>
#include <vector>

#include "core/environment.h"
#include "core/error.h"

namespace webshell::deep_link {

// argv[0] is looked up in the PATH of env (a name with a "/" is used as it
// is); the child gets env as its environment. No shell is involved.
Status run_desktop_program(const std::vector<std::string>& argv, const Environment& env);

}  // namespace webshell::deep_link
