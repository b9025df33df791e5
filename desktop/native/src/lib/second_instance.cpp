#include "lib/second_instance.h"

#include "lib/window_hooks.h"

namespace tarnwick_desktop_lib {

void on_second_instance(const webshell::AppHandle& app, std::vector<std::string>, std::string) {
    if (auto window = get_main_window(*app)) {
        (void)window->show();
        (void)window->set_focus();
    }
}

}  // namespace tarnwick_desktop_lib
