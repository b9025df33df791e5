#pragma once
// The bridge's page script and the per-load secret it carries.
#include <string>
#include <string_view>

namespace webshell::bridge {

// The script text with "@BRIDGE_SECRET@" where the secret goes.
std::string_view page_script_template();

// The script for one page load.
std::string page_script(std::string_view secret);

// 32 random bytes from the kernel, as 64 hex digits.
std::string new_page_secret();

}  // namespace webshell::bridge
