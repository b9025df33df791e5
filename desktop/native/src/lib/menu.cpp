#include "lib/menu.h"

#include <gio/gio.h>

#include <system_error>
#include <thread>

#include "core/panic.h"
#include "gtk/application.h"
#include "lib/about.h"
#include "menu/menu_events.h"
#include "updates/update_loop.h"

namespace tarnwick_desktop_lib {

namespace {

using webshell::MenuEntry;
using webshell::StandardEntry;

void launched(GObject*, GAsyncResult* result, gpointer) {
    // No browser, no handler: nothing to show the user, so the failure is dropped.
    GError* error = nullptr;
    (void)g_app_info_launch_default_for_uri_finish(result, &error);
    g_clear_error(&error);
}

// The desktop's default handler for the URL, the way the opener facility asks
// for it, without the page-link scopes and warnings that facility applies to
// links followed out of the pages. Asynchronous: the menu never waits for it.
void open_with_default_handler(const std::string& url) {
    g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, launched, nullptr);
}

void open_page(const webshell::App& app, const std::string& path) {
    std::string url = maker_website() + path;
    auto opener = app.try_state<PageOpener>();
    if (opener && opener->open) {
        (void)opener->open(url);  // a failure is dropped, as above
    } else {
        open_with_default_handler(url);
    }
}

}  // namespace

webshell::MenuBar build_app_menu(const webshell::AboutMetadata& about) {
    // The custom entries first, in the order they are made.
    MenuEntry settings = MenuEntry::custom(kMenuSettings, "Settings...", "CmdOrCtrl+,");
    MenuEntry help_center = MenuEntry::custom(kMenuHelp, "Help Center");
    MenuEntry about_us = MenuEntry::custom(kMenuAboutUs, "About Us");
    MenuEntry contact_us = MenuEntry::custom(kMenuContactUs, "Contact Us");
    MenuEntry check_for_updates = MenuEntry::custom(kMenuCheckForUpdates, "Check for Updates...");
    auto standard = [](StandardEntry kind) { return MenuEntry::standard_entry(kind); };

    webshell::Submenu edit{"Edit",
                           {standard(StandardEntry::Undo), standard(StandardEntry::Redo),
                            standard(StandardEntry::Separator), standard(StandardEntry::Cut),
                            standard(StandardEntry::Copy), standard(StandardEntry::Paste),
                            standard(StandardEntry::SelectAll)}};
    webshell::Submenu app{"App",
                          {MenuEntry::about_entry(about), check_for_updates, standard(StandardEntry::Separator),
                           settings, standard(StandardEntry::Separator), standard(StandardEntry::Hide),
                           standard(StandardEntry::Quit)}};
    webshell::Submenu help{"Help", {about_us, contact_us, standard(StandardEntry::Separator), help_center}};
    webshell::Submenu window{"Window",
                             {standard(StandardEntry::Minimize), standard(StandardEntry::Maximize),
                              standard(StandardEntry::Separator), standard(StandardEntry::CloseWindow)}};
    return webshell::MenuBar{{app, edit, window, help}};
}

webshell::Status install_app_menu(const webshell::AppHandle& app, const webshell::AboutMetadata& about) {
    auto* shell = dynamic_cast<webshell::ShellApp*>(app.get());
    if (shell == nullptr) {
        return webshell::fail("the application has no menu facility");
    }
    return webshell::set_application_menu(*shell, build_app_menu(about));
}

void on_menu_event(const webshell::AppHandle& app, const std::string& id) {
    if (id == kMenuHelp) {
        open_page(*app, "/support");
    } else if (id == kMenuAboutUs) {
        open_page(*app, "/about");
    } else if (id == kMenuContactUs) {
        open_page(*app, "/contact");
    } else if (id == kMenuSettings) {
        (void)app->events().emit("open-settings", nullptr);
    } else if (id == kMenuCheckForUpdates) {
        // Announced before the thread starts, so any listener sees it before the outcome.
        webshell::AppHandle owned = app;
        (void)app->events().emit("update-check-started", nullptr);
        try {
            std::thread([owned = std::move(owned)]() mutable {
                webshell::run_catching_panics([&] { updates::run_menu_update_check(std::move(owned)); });
            }).detach();
        } catch (const std::system_error& error) {
            webshell::panic(std::string("failed to start the update check thread: ") + error.what());
        }
    }
}

void register_menu_event_handler(const webshell::AppHandle& app) {
    // Held weakly: the handler lives in the application it would otherwise keep alive.
    webshell::on_menu_event(*app, [weak = std::weak_ptr<webshell::App>(app)](const std::string& id) {
        if (auto owner = weak.lock()) {
            on_menu_event(owner, id);
        }
    });
}

}  // namespace tarnwick_desktop_lib
