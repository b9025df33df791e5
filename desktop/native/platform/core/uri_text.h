#pragma once
// The text form of a parsed GUri. GLib cannot write every URI it parses: one
// without a host whose path begins with "//" ("x:/..//y" after its dot
// segments are removed) has no text form, and g_uri_to_string() answers NULL.
#include <glib.h>

#include <optional>
#include <string>

namespace webshell {

// The URI's text, or nothing when it has none.
std::optional<std::string> uri_text(GUri* uri);

}  // namespace webshell
