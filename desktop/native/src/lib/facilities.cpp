#include "lib/facilities.h"

namespace tarnwick_desktop_lib {

void register_facilities(webshell::AppBuilder&) {}

}  // namespace tarnwick_desktop_lib
