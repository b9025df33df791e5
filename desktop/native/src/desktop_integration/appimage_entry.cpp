/*
 * Rewrites the text of a desktop entry so that it starts an AppImage at a given path.
 * rewrite_appimage_entry goes through the source line by line and remembers whether it is inside
 * an action group. The main command is replaced as a whole, an action keeps its own arguments,
 * NoDisplay lines are dropped, and other lines are copied. Values carry two layers of escaping,
 * Exec quoting inside key-file escaping, so they are written in that order and read in the reverse
 * one.
 */
#include "desktop_integration/appimage_entry.h"

#include <glib.h>

#include <optional>
#include <vector>

#include "deep_link/handler_entry.h"

namespace tarnwick_desktop_lib::desktop_integration {

namespace dl = webshell::deep_link;

namespace {

constexpr std::string_view kExecKey = "Exec=";
constexpr std::string_view kNoDisplayKey = "NoDisplay=";
constexpr std::string_view kActionGroupPrefix = "Desktop Action ";

// A path may hold any bytes, but a desktop entry is UTF-8 text, so GLib puts the replacement
// character in place of invalid ones. The result is a new string that has to be released with
// g_free.
std::string valid_utf8(std::string_view bytes) {
    gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    std::string text = valid;
    g_free(valid);
    return text;
}

// The line without its leading (Unicode) white space.
std::string_view without_leading_space(std::string_view line) {
    size_t offset = 0;
    while (offset < line.size()) {
        const char* at = line.data() + offset;
        gunichar c = g_utf8_get_char_validated(at, static_cast<gssize>(line.size() - offset));
        // The two casts stand for an invalid and for a cut-off character. Either ends the
        // skipping, so the step to the next character is taken only after a complete one.
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !g_unichar_isspace(c)) {
            break;
        }
        offset += static_cast<size_t>(g_utf8_next_char(at) - at);
    }
    return line.substr(offset);
}

// The lines are views into the text, which must outlive them. "a\r\nb\n" gives "a" and "b": the CR
// before a line feed is removed, and the final line feed adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The group a "[...]" line opens, or nothing for any other line.
std::optional<std::string_view> group_header(std::string_view trimmed) {
    if (trimmed.empty() || trimmed.front() != '[') {
        return std::nullopt;
    }
    size_t close = trimmed.find(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    // "[Desktop Action new]" gives "Desktop Action new". Anything after the first "]" is ignored.
    return trimmed.substr(1, close - 1);
}

// Undoes the key-file string escapes of a value (\s \n \t \r \\).
std::string key_file_unescaped(std::string_view value) {
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        char next = value[++i];
        switch (next) {
            case 's':
                text += ' ';
                break;
            case 'n':
                text += '\n';
                break;
            case 't':
                text += '\t';
                break;
            case 'r':
                text += '\r';
                break;
            case '\\':
                text += '\\';
                break;
            default:
                // An unknown pair keeps its backslash, because it may belong to the Exec quoting,
                // which is read after this step.
                text += '\\';
                text += next;
        }
    }
    return text;
}

// What follows the program in an Exec value: its arguments and field codes.
std::string arguments_after_program(std::string_view escaped_value) {
    // The key-file layer is the outer one and has to go first, or the quotes and backslashes of
    // the Exec layer would be misread. For "/opt/My App/run" in quotes followed by --new %U, what
    // remains is --new %U.
    std::string value = key_file_unescaped(escaped_value);
    size_t i = 0;
    if (!value.empty() && value.front() == '"') {
        for (i = 1; i < value.size(); ++i) {
            if (value[i] == '\\') {
                // Steps over the escaped character, so an escaped quote does not end the program
                // name.
                ++i;
            } else if (value[i] == '"') {
                ++i;
                break;
            }
        }
    } else {
        while (i < value.size() && value[i] != ' ' && value[i] != '\t') {
            ++i;
        }
    }
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) {
        ++i;
    }
    // An unclosed quote that ends in a backslash leaves i one past the size, where substr would
    // throw. The test turns that into no arguments.
    return i < value.size() ? value.substr(i) : std::string();
}

}  // namespace

// The path is quoted for Exec first and the whole value is then escaped for the key file. The
// field code %U stays outside the quotes and is where the launcher puts the URLs.
std::string appimage_exec_line(std::string_view image_path) {
    return std::string(kExecKey) + dl::key_file_escaped(dl::quoted_exec_argument(valid_utf8(image_path)) + " %U");
}

std::string rewrite_appimage_entry(std::string_view source, std::string_view image_path) {
    const std::string command = appimage_exec_line(image_path);
    // The same program as in command but without " %U", because an action brings its own field
    // codes.
    const std::string program = dl::key_file_escaped(dl::quoted_exec_argument(valid_utf8(image_path)));
    std::string text;
    bool wrote_command = false;
    bool in_action = false;
    for (std::string_view line : split_lines(source)) {
        std::string_view trimmed = without_leading_space(line);
        // Each header updates the flag, so a group that follows an action group counts as a normal
        // one again. The header line itself is still copied below.
        if (auto group = group_header(trimmed)) {
            in_action = group->starts_with(kActionGroupPrefix);
        }
        if (trimmed.starts_with(kExecKey)) {
            if (in_action) {
                // An action starts the same program with its own arguments.
                std::string arguments = arguments_after_program(trimmed.substr(kExecKey.size()));
                text += std::string(kExecKey) + program;
                // The arguments were unescaped when they were cut out, so they are escaped again
                // here. Without any, no trailing blank is written.
                if (!arguments.empty()) {
                    text += " " + dl::key_file_escaped(arguments);
                }
                text += "\n";
            } else {
                text += command + "\n";
            }
            wrote_command = true;
        } else if (trimmed.starts_with(kNoDisplayKey)) {
            // Leaves the line out in whichever group it stands, so the entry is not hidden from
            // menus.
            continue;
        } else {
            // Copies the line with its leading white space, since trimmed serves only to recognise
            // keys and headers. Each line written ends in a line feed, even if the last one of the
            // source had none.
            text += std::string(line) + "\n";
        }
    }
    if (!wrote_command) {
        text += command + "\n";
    }
    return text;
}

}  // namespace tarnwick_desktop_lib::desktop_integration
