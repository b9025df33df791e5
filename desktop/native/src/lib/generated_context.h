#pragma once
// The compiled-in configuration the application is built from.
#include <memory>
#include <string>

#include "core/context.h"
#include "product_identity.h"

namespace tarnwick_desktop_lib {

inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kDeepLinkScheme = "tarnwick";
inline constexpr const char* kUpdatePathTemplate = "/v1/update/{{target}}/{{arch}}/{{current_version}}";

// The one policy text; each served page gets its script hashes added to script-src.
std::string content_security_policy();
std::string report_app_policy();

// Assembles the record in one pass. assets may be null (no embedded front-end).
webshell::GeneratedContext generate_context(std::shared_ptr<const webshell::AssetProvider> assets);

}  // namespace tarnwick_desktop_lib
