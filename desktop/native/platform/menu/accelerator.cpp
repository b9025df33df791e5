/*
 * Turns an accelerator text into GTK's form in three steps: it splits the text at "+", reads each
 * part but the last as a modifier, and looks the last one up as a key. The key is found as a
 * single character or, through named_key, as a word. The result is then put together from the
 * modifier bits and GDK's name for the key. Each failure comes back as an error that quotes the
 * original text.
 */
#include "menu/accelerator.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

namespace webshell {
namespace {

// The lambda takes unsigned char because tolower is undefined for negative values, which bytes of
// non-ASCII text can have where char is signed.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Keys whose accelerator text is a word.
guint named_key(const std::string& name) {
    static const std::map<std::string, std::string> aliases = {
        {"plus", "plus"},   {"space", "space"},     {"tab", "Tab"},       {"enter", "Return"}, {"return", "Return"},
        {"escape", "Escape"}, {"esc", "Escape"},    {"backspace", "BackSpace"}, {"delete", "Delete"},
        {"insert", "Insert"}, {"home", "Home"},     {"end", "End"},       {"pageup", "Page_Up"},
        {"pagedown", "Page_Down"}, {"up", "Up"},    {"down", "Down"},     {"left", "Left"},    {"right", "Right"},
    };
    std::string key = lower(name);
    if (auto found = aliases.find(key); found != aliases.end()) {
        return gdk_keyval_from_name(found->second.c_str());
    }
    // Function keys are computed, since their key values are consecutive: "F5" gives 5 and so
    // GDK_KEY_F1 + 4. "F0" and "F25" are out of range and end as VoidSymbol, which the caller
    // reports as an unknown key.
    if (key.size() >= 2 && key[0] == 'f' && std::all_of(key.begin() + 1, key.end(), ::isdigit)) {
        int number = std::stoi(key.substr(1));
        if (number >= 1 && number <= 24) {
            return GDK_KEY_F1 + static_cast<guint>(number - 1);
        }
    }
    return GDK_KEY_VoidSymbol;
}

}  // namespace

Result<std::string> gtk_accelerator_from_text(std::string_view text) {
    std::vector<std::string> parts;
    size_t start = 0;
    // "+" separates the parts, except a "+" that is itself the key ("Ctrl++").
    while (start <= text.size()) {
        size_t plus = text.find('+', start);
        // In "Ctrl++" the first "+" is found at 4 and start becomes 5; the next is found at 5 and
        // ends the text, so it is the key. In "Ctrl++S" the "+" at 5 is not last, which leaves an
        // empty part that is refused below as an unknown modifier.
        if (plus == start && plus + 1 == text.size()) {
            parts.emplace_back("+");
            break;
        }
        if (plus == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            break;
        }
        parts.emplace_back(text.substr(start, plus - start));
        start = plus + 1;
    }
    // "Ctrl+" ends here: start reaches 5, the text's size, and the loop runs once more to add an
    // empty last part. An empty text gives one empty part too.
    if (parts.empty() || parts.back().empty()) {
        return fail("invalid accelerator \"" + std::string(text) + "\": no key");
    }
    GdkModifierType modifiers = static_cast<GdkModifierType>(0);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string modifier = lower(parts[i]);
        if (modifier == "cmdorctrl" || modifier == "commandorcontrol" || modifier == "ctrl" || modifier == "control" ||
            modifier == "cmd" || modifier == "command") {
            // The command key names count as Control, and a repeated modifier changes nothing
            // because the bits are combined.
            modifiers = static_cast<GdkModifierType>(modifiers | GDK_CONTROL_MASK);
        } else if (modifier == "shift") {
            modifiers = static_cast<GdkModifierType>(modifiers | GDK_SHIFT_MASK);
        } else if (modifier == "alt" || modifier == "option") {
            modifiers = static_cast<GdkModifierType>(modifiers | GDK_MOD1_MASK);
        } else if (modifier == "super" || modifier == "meta") {
            modifiers = static_cast<GdkModifierType>(modifiers | GDK_SUPER_MASK);
        } else {
            return fail("invalid accelerator \"" + std::string(text) + "\": unknown modifier \"" + parts[i] + "\"");
        }
    }
    const std::string& key_text = parts.back();
    guint key = GDK_KEY_VoidSymbol;
    // Counts characters, not bytes, so a letter of two bytes in UTF-8 still counts as a single
    // key.
    if (g_utf8_strlen(key_text.c_str(), -1) == 1) {
        gunichar character = g_utf8_get_char(key_text.c_str());
        // Lowercased so that "Ctrl+S" means the plain S key; Shift takes part only when the text
        // names it.
        key = gdk_unicode_to_keyval(g_unichar_tolower(character));
    } else {
        key = named_key(key_text);
    }
    if (key == GDK_KEY_VoidSymbol || key == 0) {
        return fail("invalid accelerator \"" + std::string(text) + "\": unknown key \"" + key_text + "\"");
    }
    // Written out by hand: gtk_accelerator_name() needs a display for its keymap.
    const gchar* key_name = gdk_keyval_name(key);
    if (key_name == nullptr) {
        return fail("invalid accelerator \"" + std::string(text) + "\": unknown key \"" + key_text + "\"");
    }
    std::string result;
    // The fixed order makes "Shift+Ctrl+S" and "Ctrl+Shift+S" both come out as
    // "<Primary><Shift>s".
    if ((modifiers & GDK_CONTROL_MASK) != 0) {
        result += "<Primary>";
    }
    if ((modifiers & GDK_SHIFT_MASK) != 0) {
        result += "<Shift>";
    }
    if ((modifiers & GDK_MOD1_MASK) != 0) {
        result += "<Alt>";
    }
    if ((modifiers & GDK_SUPER_MASK) != 0) {
        result += "<Super>";
    }
    result += key_name;
    return result;
}

}  // namespace webshell
