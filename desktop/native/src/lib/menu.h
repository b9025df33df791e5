#pragma once
// The application menu ("App", "Edit", "Window", "Help") and what its five
// custom entries do.
#include <functional>
#include <string>

#include "core/app.h"
#include "core/error.h"
#include "menu/menu.h"

namespace tarnwick_desktop_lib {

inline constexpr const char* kMenuSettings = "settings";
inline constexpr const char* kMenuHelp = "help";
inline constexpr const char* kMenuAboutUs = "about_us";
inline constexpr const char* kMenuContactUs = "contact_us";
inline constexpr const char* kMenuCheckForUpdates = "check_for_updates";

// How the menu opens the maker's pages. When none is registered in the
// application's state, the desktop's default handler is asked directly.
struct PageOpener {
    std::function<webshell::Status(const std::string& url)> open;
};

// The menu as this program defines it, standard entries included.
webshell::MenuBar build_app_menu(const webshell::AboutMetadata& about);

// Builds the menu and sets it on the application; the first failure is returned and no menu is set.
webshell::Status install_app_menu(const webshell::AppHandle& app, const webshell::AboutMetadata& about);

// The menu event handler: acts on the five custom ids (exact match) and ignores every other id.
void on_menu_event(const webshell::AppHandle& app, const std::string& id);

// Registers on_menu_event with the application, holding a clone of its handle.
void register_menu_event_handler(const webshell::AppHandle& app);

}  // namespace tarnwick_desktop_lib
