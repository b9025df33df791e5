/*
 * Turns a MenuBar description into the application's GTK menu bar and routes chosen entries back
 * to the application. set_application_menu checks the whole description, builds a new model beside
 * the old one and then moves its contents into the lasting root kept in MenuRuntime. The entries
 * share one action and differ in its string target, the entry's id. on_menu_action reads that id,
 * runs the built-in behaviour if it names a standard entry and then dispatches the menu event.
 * Shortcuts are registered separately by action and id, and remembered so that the next menu can
 * clear them.
 */
#include "menu/menu.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <set>

#include "core/panic.h"
#include "gtk/application.h"
#include "menu/about_dialog.h"
#include "menu/accelerator.h"
#include "menu/menu_events.h"

namespace webshell {

namespace {

// The action is added under this bare name but referred to as "app." plus the name, the prefix GTK
// gives to actions of the application.
constexpr const char* kMenuAction = "webshell-menu";

struct StandardLook {
    const char* label;  // "_" marks the mnemonic
    const char* accel;  // the usual keys, or null
    // Whether the keys choose the entry. The editing keys only show beside
    // their entries: the page gets them and the web view does the editing.
    bool shortcut = false;
};

// Hide has no counterpart here and stays hidden.
std::optional<StandardLook> standard_look(StandardEntry kind) {
    switch (kind) {
        case StandardEntry::Undo: return StandardLook{"_Undo", "<Primary>z"};
        case StandardEntry::Redo: return StandardLook{"_Redo", "<Primary><Shift>z"};
        case StandardEntry::Cut: return StandardLook{"Cu_t", "<Primary>x"};
        case StandardEntry::Copy: return StandardLook{"_Copy", "<Primary>c"};
        case StandardEntry::Paste: return StandardLook{"_Paste", "<Primary>v"};
        case StandardEntry::SelectAll: return StandardLook{"Select _All", "<Primary>a"};
        case StandardEntry::About: return StandardLook{"_About", nullptr};
        case StandardEntry::Quit: return StandardLook{"_Quit", "<Primary>q", true};
        case StandardEntry::CloseWindow: return StandardLook{"_Close Window", "<Primary><Shift>w", true};
        case StandardEntry::Minimize: return StandardLook{"Mi_nimize", nullptr};
        case StandardEntry::Maximize: return StandardLook{"Ma_ximize", nullptr};
        // Separator lands here along with Hide, which is why is_shown_on_this_desktop tests for it
        // separately.
        default: return std::nullopt;
    }
}

// What the menu action needs when an entry is chosen; one per application, kept for its life.
struct MenuRuntime {
    ShellApp* app = nullptr;
    // Taken from the About entry when a menu is set and read when that entry is chosen.
    std::optional<AboutMetadata> about;
    std::vector<std::string> accelerated_actions;  // detailed names given accelerators by the last menu
    // The application's menu bar model, set once; a new menu replaces its
    // contents, so every window's menu bar follows without being rebuilt.
    GMenu* root = nullptr;
};

// The table is allocated once and never destroyed, so a lookup while the program exits still finds
// a live one.
std::map<GtkApplication*, MenuRuntime*>& runtimes() {
    static auto* table = new std::map<GtkApplication*, MenuRuntime*>();
    return *table;
}

// GTK reads a single "_" in a label as a mnemonic mark and "__" as a plain underscore, so
// "Save_As" becomes "Save__As" and shows as written.
std::string escape_mnemonics(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '_') {
            out += '_';
        }
    }
    return out;
}

// Gives the name GTK uses for the action with this id as its target. "open" becomes
// "app.webshell-menu::open"; an id with other characters, such as a space, is printed in the
// quoted form in parentheses instead.
std::string detailed_action(const std::string& id) {
    // A new variant starts with a floating reference; sinking it makes it ours, which the unref
    // below balances.
    GVariant* target = g_variant_ref_sink(g_variant_new_string(id.c_str()));
    gchar* name = g_action_print_detailed_name((std::string("app.") + kMenuAction).c_str(), target);
    std::string detailed = name;
    g_free(name);
    g_variant_unref(target);
    return detailed;
}

// Searches depth first and returns the first web view, or null. The type test comes before the
// container test because a WebKitWebView is itself a GTK container.
WebKitWebView* find_web_view(GtkWidget* widget) {
    if (widget == nullptr) {
        return nullptr;
    }
    if (WEBKIT_IS_WEB_VIEW(widget)) {
        return WEBKIT_WEB_VIEW(widget);
    }
    WebKitWebView* found = nullptr;
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
            found = find_web_view(GTK_WIDGET(child->data));
        }
        // Frees only the list; the widgets still belong to their container.
        g_list_free(children);
    }
    return found;
}

// Carries out the standard entries. About and Quit come before the window check because they work
// without an active window. An id that matches no standard entry falls through and does nothing
// here.
void run_standard_entry(MenuRuntime& runtime, const std::string& id) {
    GtkWindow* window = gtk_application_get_active_window(runtime.app->gtk_application());
    if (id == standard_entry_id(StandardEntry::About)) {
        show_about_dialog(window, runtime.about.value_or(AboutMetadata{}));
        return;
    }
    if (id == standard_entry_id(StandardEntry::Quit)) {
        // The application's own exit, so its exit hooks clean up as for any other.
        runtime.app->request_exit(0);
        return;
    }
    if (window == nullptr) {
        return;
    }
    if (id == standard_entry_id(StandardEntry::CloseWindow)) {
        gtk_window_close(window);  // as the user's close: the close-request hook runs first
        return;
    }
    if (id == standard_entry_id(StandardEntry::Minimize)) {
        gtk_window_iconify(window);
        return;
    }
    if (id == standard_entry_id(StandardEntry::Maximize)) {
        // The entry is a toggle: choosing it again restores the window.
        if (gtk_window_is_maximized(window)) {
            gtk_window_unmaximize(window);
        } else {
            gtk_window_maximize(window);
        }
        return;
    }
    static const std::map<std::string, const char*> editing = {
        {standard_entry_id(StandardEntry::Undo), WEBKIT_EDITING_COMMAND_UNDO},
        {standard_entry_id(StandardEntry::Redo), WEBKIT_EDITING_COMMAND_REDO},
        {standard_entry_id(StandardEntry::Cut), WEBKIT_EDITING_COMMAND_CUT},
        {standard_entry_id(StandardEntry::Copy), WEBKIT_EDITING_COMMAND_COPY},
        {standard_entry_id(StandardEntry::Paste), WEBKIT_EDITING_COMMAND_PASTE},
        {standard_entry_id(StandardEntry::SelectAll), WEBKIT_EDITING_COMMAND_SELECT_ALL},
    };
    if (auto command = editing.find(id); command != editing.end()) {
        if (WebKitWebView* view = find_web_view(GTK_WIDGET(window))) {
            webkit_web_view_execute_editing_command(view, command->second);
        }
    }
}

// Runs for custom and standard entries alike: the built-in behaviour comes first, then the menu
// event, so handlers hear of standard entries too, after the fact.
void on_menu_action(GSimpleAction*, GVariant* parameter, gpointer data) {
    auto* runtime = static_cast<MenuRuntime*>(data);
    std::string id = g_variant_get_string(parameter, nullptr);
    // A fault in a menu handler is a fault on the main thread.
    run_or_exit_101([&] {
        run_standard_entry(*runtime, id);
        dispatch_menu_event(*runtime->app, id);
    });
}

// The first call for an application creates its runtime and registers the action; later calls
// return the same one. The action's signal keeps the raw pointer, so a runtime must not be freed
// while the action exists.
MenuRuntime& runtime_for(ShellApp& app) {
    GtkApplication* gtk_app = app.gtk_application();
    auto& table = runtimes();
    if (auto found = table.find(gtk_app); found != table.end()) {
        return *found->second;
    }
    auto* runtime = new MenuRuntime{.app = &app, .about = std::nullopt, .accelerated_actions = {}, .root = g_menu_new()};
    table.emplace(gtk_app, runtime);
    GSimpleAction* action = g_simple_action_new(kMenuAction, G_VARIANT_TYPE_STRING);
    g_signal_connect(action, "activate", G_CALLBACK(on_menu_action), runtime);
    g_action_map_add_action(G_ACTION_MAP(gtk_app), G_ACTION(action));
    g_object_unref(action);
    return *runtime;
}

// Checks the whole menu before anything is changed, so a refused menu leaves the current one in
// place. On the way it collects the keys that trigger entries, by id: those of custom entries,
// already in GTK's form, and those of standard entries whose shortcut flag is set.
Status check_menu(const MenuBar& menu, std::map<std::string, std::string>& accelerators) {
    std::set<std::string> ids;
    int about_entries = 0;
    for (const auto& submenu : menu.submenus) {
        if (submenu.text.empty()) {
            return fail("failed to create a submenu: it has no text");
        }
        for (const auto& entry : submenu.entries) {
            if (entry.kind == MenuEntry::Kind::Standard) {
                about_entries += entry.standard == StandardEntry::About ? 1 : 0;
                if (auto shortcut = standard_entry_shortcut(entry.standard)) {
                    accelerators[standard_entry_id(entry.standard)] = *shortcut;
                }
                continue;
            }
            // The prefix is what standard_entry_id uses; a custom entry with such an id could set
            // off a standard one in run_standard_entry.
            if (entry.id.empty() || entry.id.starts_with("webshell-standard-")) {
                return fail("failed to create the menu entry \"" + entry.text + "\": its id is empty or reserved");
            }
            // Ids must be unique across all submenus, since the id is all that on_menu_action gets
            // to tell entries apart.
            if (!ids.insert(entry.id).second) {
                return fail("failed to create the menu entry \"" + entry.text + "\": the id \"" + entry.id +
                            "\" is used twice");
            }
            if (entry.accelerator) {
                auto accel = gtk_accelerator_from_text(*entry.accelerator);
                if (!accel) {
                    return fail("failed to create the menu entry \"" + entry.text + "\": " + accel.error().message);
                }
                accelerators[entry.id] = *accel;
            }
        }
    }
    // MenuRuntime holds a single AboutMetadata, so a second About entry would overwrite the first
    // one's.
    if (about_entries > 1) {
        return fail("failed to create the menu: it holds more than one About entry");
    }
    return ok();
}

}  // namespace

MenuEntry MenuEntry::custom(std::string id, std::string text, std::optional<std::string> accelerator) {
    MenuEntry entry;
    entry.kind = Kind::Custom;
    entry.id = std::move(id);
    entry.text = std::move(text);
    entry.accelerator = std::move(accelerator);
    return entry;
}

MenuEntry MenuEntry::standard_entry(StandardEntry kind) {
    MenuEntry entry;
    entry.kind = Kind::Standard;
    entry.standard = kind;
    return entry;
}

// Builds on standard_entry, which sets the kind, and adds the metadata that set_application_menu
// later copies into the runtime.
MenuEntry MenuEntry::about_entry(AboutMetadata metadata) {
    MenuEntry entry = standard_entry(StandardEntry::About);
    entry.about = std::move(metadata);
    return entry;
}

bool is_shown_on_this_desktop(StandardEntry kind) {
    return kind == StandardEntry::Separator || standard_look(kind).has_value();
}

// Returns only keys that choose the entry: Quit gives "<Primary>q", while Copy gives nullopt
// although its keys are displayed. A look with shortcut set must also have accel, since a string
// cannot be made from null.
std::optional<std::string> standard_entry_shortcut(StandardEntry kind) {
    auto look = standard_look(kind);
    if (!look || !look->shortcut) {
        return std::nullopt;
    }
    return look->accel;
}

// These ids serve as action targets and are compared in run_standard_entry. A new one has to be
// distinct and keep the "webshell-standard-" prefix, which check_menu bars from custom entries.
std::string standard_entry_id(StandardEntry kind) {
    switch (kind) {
        case StandardEntry::About: return "webshell-standard-about";
        case StandardEntry::Separator: return "webshell-standard-separator";
        case StandardEntry::Hide: return "webshell-standard-hide";
        case StandardEntry::Quit: return "webshell-standard-quit";
        case StandardEntry::Undo: return "webshell-standard-undo";
        case StandardEntry::Redo: return "webshell-standard-redo";
        case StandardEntry::Cut: return "webshell-standard-cut";
        case StandardEntry::Copy: return "webshell-standard-copy";
        case StandardEntry::Paste: return "webshell-standard-paste";
        case StandardEntry::SelectAll: return "webshell-standard-select-all";
        case StandardEntry::Minimize: return "webshell-standard-minimize";
        case StandardEntry::Maximize: return "webshell-standard-maximize";
        case StandardEntry::CloseWindow: return "webshell-standard-close-window";
    }
    return "webshell-standard";
}

Status set_application_menu(ShellApp& app, const MenuBar& menu) {
    std::map<std::string, std::string> accelerators;
    if (auto checked = check_menu(menu, accelerators); !checked) {
        return checked;
    }
    GtkApplication* gtk_app = app.gtk_application();
    if (gtk_app == nullptr) {
        return fail("failed to set the menu: the application is not running");
    }
    MenuRuntime& runtime = runtime_for(app);

    GMenu* bar = g_menu_new();
    for (const auto& submenu : menu.submenus) {
        GMenu* items = g_menu_new();
        // Separators divide a submenu into sections; GTK draws the line between them.
        GMenu* section = g_menu_new();
        // Adds the current section if it holds something and starts a new one. Empty ones are
        // dropped, so separators at the start, at the end or in a row draw no extra lines: A,
        // separator, separator, B gives two sections.
        auto close_section = [&] {
            if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) {
                g_menu_append_section(items, nullptr, G_MENU_MODEL(section));
            }
            g_object_unref(section);
            section = g_menu_new();
        };
        for (const auto& entry : submenu.entries) {
            std::string id;
            std::string label;
            const char* accel = nullptr;
            if (entry.kind == MenuEntry::Kind::Custom) {
                id = entry.id;
                label = escape_mnemonics(entry.text);
                if (auto found = accelerators.find(id); found != accelerators.end()) {
                    // Points into the accelerators map, which must not change while the items are
                    // built.
                    accel = found->second.c_str();
                }
            } else if (entry.standard == StandardEntry::Separator) {
                close_section();
                continue;
            } else if (auto look = standard_look(entry.standard)) {
                id = standard_entry_id(entry.standard);
                // Not escaped, unlike custom texts: the "_" in these labels is meant as the
                // mnemonic mark.
                label = look->label;
                accel = look->accel;
                if (entry.standard == StandardEntry::About) {
                    runtime.about = entry.about;
                }
            } else {
                continue;  // accepted, not shown on this desktop
            }
            GMenuItem* item = g_menu_item_new(label.c_str(), nullptr);
            g_menu_item_set_action_and_target_value(item, (std::string("app.") + kMenuAction).c_str(),
                                                    g_variant_new_string(id.c_str()));
            if (accel != nullptr) {
                // This only displays the keys beside the entry; the working shortcuts are
                // registered at the end of the function.
                g_menu_item_set_attribute(item, "accel", "s", accel);
            }
            g_menu_append_item(section, item);
            g_object_unref(item);
        }
        close_section();
        // close_section always leaves a fresh, empty section behind, which is released here.
        g_object_unref(section);
        g_menu_append_submenu(bar, escape_mnemonics(submenu.text).c_str(), G_MENU_MODEL(items));
        g_object_unref(items);
    }

    // Clears the keys of the previous menu, or those of entries that are now gone would still
    // trigger the action. This comes before the new keys are set, so an entry found in both menus
    // keeps its keys.
    for (const auto& detailed : runtime.accelerated_actions) {
        const gchar* none[] = {nullptr};
        gtk_application_set_accels_for_action(gtk_app, detailed.c_str(), none);
    }
    runtime.accelerated_actions.clear();
    if (gtk_application_get_menubar(gtk_app) != G_MENU_MODEL(runtime.root)) {
        // Set while the root is still empty, so GTK turns no "accel" attribute
        // into a shortcut: the standard entries only show theirs, and the keys
        // keep reaching the page.
        gtk_application_set_menubar(gtk_app, G_MENU_MODEL(runtime.root));
        // GtkApplicationWindow reads the application's menu bar when it is
        // realized and when this setting changes; windows that already exist
        // pick the new one up through the notification.
        if (GtkSettings* settings = gtk_settings_get_default()) {
            g_object_notify(G_OBJECT(settings), "gtk-shell-shows-menubar");
        }
    }
    // The root object stays the same and only its contents change. Each item made from the bar
    // carries over its label and a reference to its submenu, so the submenus survive when bar is
    // released.
    g_menu_remove_all(runtime.root);
    for (int i = 0; i < g_menu_model_get_n_items(G_MENU_MODEL(bar)); ++i) {
        GMenuItem* submenu = g_menu_item_new_from_model(G_MENU_MODEL(bar), i);
        g_menu_append_item(runtime.root, submenu);
        g_object_unref(submenu);
    }
    g_object_unref(bar);
    // Binds the keys to the action together with the id: "open" with "<Primary>o" is set on
    // "app.webshell-menu::open". The name is remembered so that the next call can clear it.
    for (const auto& [id, accel] : accelerators) {
        std::string detailed = detailed_action(id);
        const gchar* keys[] = {accel.c_str(), nullptr};
        gtk_application_set_accels_for_action(gtk_app, detailed.c_str(), keys);
        runtime.accelerated_actions.push_back(detailed);
    }
    return ok();
}

}  // namespace webshell
