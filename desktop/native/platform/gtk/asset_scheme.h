#pragma once
// The custom URI scheme the window's pages come from.
#include <webkit2/webkit2.h>

#include <string>

#include "core/context.h"

namespace webshell {

inline constexpr const char* kAssetScheme = "app";
inline constexpr const char* kAssetOrigin = "app://localhost";
// The report application's own origin on the same scheme (framed only).
inline constexpr const char* kReportAppOrigin = "app://reports";

// "index.html" -> "app://localhost/index.html"
std::string asset_url_for(const std::string& path);

// Registers the scheme on the context and serves it from the provider: the
// request's path picks an asset by the shell's rules, and every HTML page
// carries its Content-Security-Policy header.
void register_asset_scheme(WebKitWebContext* context, const GeneratedContext& generated);

}  // namespace webshell
