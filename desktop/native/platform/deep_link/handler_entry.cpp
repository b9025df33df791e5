/*
 * Builds the text of a desktop entry, or brings existing text up to date, without touching the
 * disk. An Exec value passes through two layers: first the quoting of the command argument, then
 * the escaping of key file strings. The exec_value passed between these functions has only the
 * first layer; a new entry gets the second from key_file_escaped, an updated one from GLib's
 * string setter.
 */
#include "handler_entry.h"

#include <glib.h>

#include <memory>

namespace webshell::deep_link {

namespace {
constexpr const char* kGroup = "Desktop Entry";

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// Takes ownership of the GLib string and frees it; NULL, as for a missing key, becomes an empty
// string.
std::string take_string(gchar* text) {
    std::string copy = text != nullptr ? text : "";
    g_free(text);
    return copy;
}

// Compares whole elements, so "x-scheme-handler/foo" is not found in a list that holds just
// "x-scheme-handler/foobar". A closing semicolon merely yields one more, empty element.
bool lists_type(std::string_view list, std::string_view mime_type) {
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string_view::npos) {
            end = list.size();
        }
        if (list.substr(start, end - start) == mime_type) {
            return true;
        }
        start = end + 1;
    }
    return false;
}
}  // namespace

std::string quoted_exec_argument(std::string_view path) {
    std::string quoted = "\"";
    for (char c : path) {
        switch (c) {
            case '"':
            case '`':
            case '$':
            case '\\':
                quoted += '\\';
                quoted += c;
                break;
            // A single percent sign would start a field code such as %u. The path /opt/a$b/5%
            // therefore becomes "/opt/a\$b/5%%", with the quotes included.
            case '%':
                quoted += "%%";
                break;
            default:
                quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

std::string handler_exec_value(std::string_view command_path) { return quoted_exec_argument(command_path) + " %u"; }

std::string key_file_escaped(std::string_view value) {
    std::string escaped;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case ' ':
                // Readers drop blanks after the equals sign, so only a blank in first place needs
                // the escape.
                escaped += i == 0 ? "\\s" : " ";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string new_handler_entry(std::string_view name, std::string_view exec_value, std::string_view mime_type) {
    std::string text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + key_file_escaped(name) + "\n";
    // Escaping comes after quoting, so the backslashes that quoting added are doubled: \$ in
    // exec_value is written as \\$ and read back as \$.
    text += "Exec=" + key_file_escaped(exec_value) + "\n";
    text += "Terminal=false\n";
    text += "MimeType=" + std::string(mime_type) + "\n";
    text += "NoDisplay=true\n";
    return text;
}

Result<std::optional<std::string>> updated_handler_entry(std::string_view existing, std::string_view exec_value,
                                                         std::string_view mime_type) {
    KeyFile file(g_key_file_new());
    GError* error = nullptr;
    // Without these flags GLib would drop the comments and the translations for other locales, and
    // they would be lost once the text is written back.
    if (!g_key_file_load_from_data(file.get(), existing.data(), existing.size(),
                                   static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS),
                                   &error)) {
        std::string message = error != nullptr ? error->message : "not a desktop entry";
        g_clear_error(&error);
        return fail(message);
    }
    if (!g_key_file_has_group(file.get(), kGroup)) {
        return std::optional<std::string>();
    }
    bool changed = false;
    // The list is kept byte for byte: only our type goes in front of it.
    std::string types = take_string(g_key_file_get_value(file.get(), kGroup, "MimeType", nullptr));
    if (!lists_type(types, mime_type)) {
        // The separator is right for an empty list too: "" becomes "type;", and "a;b;" becomes
        // "type;a;b;". The raw value setter matches the raw getter above, so existing escapes are
        // not applied twice.
        std::string value = std::string(mime_type) + ";" + types;
        g_key_file_set_value(file.get(), kGroup, "MimeType", value.c_str());
        changed = true;
    }
    // The string getter undoes the key file escapes, which puts the value on the same layer as
    // exec_value; comparing raw text would report a change whenever the path needs a backslash. A
    // missing key or an invalid escape gives NULL and counts as different.
    gchar* current_exec = g_key_file_get_string(file.get(), kGroup, "Exec", nullptr);
    bool exec_matches = current_exec != nullptr && exec_value == current_exec;
    g_free(current_exec);
    if (!exec_matches) {
        std::string value(exec_value);
        g_key_file_set_string(file.get(), kGroup, "Exec", value.c_str());
        changed = true;
    }
    if (!changed) {
        return std::optional<std::string>();
    }
    gsize length = 0;
    // The returned buffer belongs to the caller, so it is copied with its length and then freed.
    gchar* data = g_key_file_to_data(file.get(), &length, nullptr);
    std::string text(data, length);
    g_free(data);
    return std::optional<std::string>(std::move(text));
}

}  // namespace webshell::deep_link
