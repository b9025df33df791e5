#pragma once
// The desktop entry that tells the desktop which program opens a link scheme.
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace webshell::deep_link {

// A path as one quoted argument of an Exec value: a backslash before each
// double quote, backquote, dollar sign and backslash, and a percent sign doubled.
std::string quoted_exec_argument(std::string_view path);

// The command value of the handler entry: the quoted path, then " %u".
std::string handler_exec_value(std::string_view command_path);

// A value as a key file writes it: the string-level escapes (\\, \n, \t, \r
// and a leading blank as \s) that a reader undoes before the Exec quoting rules.
std::string key_file_escaped(std::string_view value);

// The text of a new handler entry, one line a key, each ended by a line feed.
std::string new_handler_entry(std::string_view name, std::string_view exec_value, std::string_view mime_type);

// Brings an existing entry up to date: the MIME type added in front of the
// "MimeType" list when missing, "Exec" set when it differs. Answers the new
// text, nothing when no change is needed (or the entry has no "Desktop Entry"
// group), and an error when the text is no desktop entry at all.
Result<std::optional<std::string>> updated_handler_entry(std::string_view existing, std::string_view exec_value,
                                                         std::string_view mime_type);

}  // namespace webshell::deep_link
