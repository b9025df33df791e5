#pragma once
// The application menu: submenus of custom entries (an id, a text, maybe an
// accelerator) and standard entries asked for by kind. On GTK every standard
// kind but Hide is shown; Hide is accepted and gets no visible entry. Quit and
// CloseWindow answer Ctrl+Q and Ctrl+Shift+W (Ctrl+W belongs to the page,
// where it closes a work tab, as in a browser); the editing entries
// only show theirs, which keep reaching the page. Choosing any entry reaches
// the menu event handlers with its id; standard entries carry ids made up
// here, which begin with "webshell-standard-".
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "menu/about_metadata.h"

namespace webshell {

class ShellApp;

enum class StandardEntry { About, Separator, Hide, Quit, Undo, Redo, Cut, Copy, Paste, SelectAll,
                           Minimize, Maximize, CloseWindow };

struct MenuEntry {
    enum class Kind { Custom, Standard };
    Kind kind = Kind::Custom;
    std::string id;                          // custom entries
    std::string text;                        // custom entries
    std::optional<std::string> accelerator;  // custom entries, e.g. "CmdOrCtrl+,"
    StandardEntry standard = StandardEntry::Separator;
    std::optional<AboutMetadata> about;  // the About entry

    static MenuEntry custom(std::string id, std::string text, std::optional<std::string> accelerator = std::nullopt);
    static MenuEntry standard_entry(StandardEntry kind);
    static MenuEntry about_entry(AboutMetadata metadata);
};

struct Submenu {
    std::string text;
    std::vector<MenuEntry> entries;
};

struct MenuBar {
    std::vector<Submenu> submenus;
};

// Checks every entry (custom ids non-empty and unique, accelerators valid,
// submenu texts non-empty) and only then replaces the application's menu bar.
// The first problem is returned and no menu is set.
Status set_application_menu(ShellApp& app, const MenuBar& menu);

// Whether this desktop shows an entry of the kind.
bool is_shown_on_this_desktop(StandardEntry kind);
// The keys that choose an entry of the kind (GTK's form), if any.
std::optional<std::string> standard_entry_shortcut(StandardEntry kind);
// The made-up id a standard entry's menu events carry.
std::string standard_entry_id(StandardEntry kind);

}  // namespace webshell
