#pragma once
// Finds the inline scripts of an HTML page: every script element without a
// src attribute, whatever its type, in document order.
#include <string>
#include <string_view>
#include <vector>

namespace webshell::assets {

// The text of each such element exactly as it stands between its start tag
// and its end tag. Elements inside comments and inside the raw-text elements
// (style, title, textarea, ...) are not elements and are skipped.
std::vector<std::string_view> inline_scripts(std::string_view html);

// The text the web view hashes for an inline script: the HTML parser turns
// CR LF and lone CR into LF before a script sees its own text.
std::string script_text_as_parsed(std::string_view raw);

}  // namespace webshell::assets
