#pragma once
#include <string>
#include <vector>

#include "core/app.h"

namespace tarnwick_desktop_lib {

// A later launch handed over its arguments (argv[0] first): bring "main" to the front.
void on_second_instance(const webshell::AppHandle& app, std::vector<std::string> args, std::string cwd);

}  // namespace tarnwick_desktop_lib
