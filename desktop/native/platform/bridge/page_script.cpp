/*
 * Fills the page script template with the secret of one page load.
 */
#include "bridge/page_script.h"

#include "core/os_random.h"
#include "core/panic.h"

namespace webshell::bridge {

std::string page_script(std::string_view secret) {
    std::string script(page_script_template());
    constexpr std::string_view kPlaceholder = "@BRIDGE_SECRET@";
    auto at = script.find(kPlaceholder);
    // A script without its secret would be useless to the page, so a template lacking the
    // placeholder stops the program here.
    if (at == std::string::npos) {
        panic("the bridge script has no place for its secret");
    }
    script.replace(at, kPlaceholder.size(), secret);
    return script;
}

std::string new_page_secret() { return random_hex(32); }

}  // namespace webshell::bridge
