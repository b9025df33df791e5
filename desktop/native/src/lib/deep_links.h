#pragma once
// Deep links (implemented with the deep-link facility).
#include <optional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/error.h"
#include "core/events.h"

namespace tarnwick_desktop_lib {

// The set-up step's deep-link work: listens for "deep-link://new-url", then
// registers every configured desktop scheme; the first failure is returned.
webshell::Status install_deep_links(const webshell::AppHandle& app);

// The listener of "deep-link://new-url": sends the first link to the pages as
// "deep-link", or drops it when the main window is gone.
void on_deep_link(const webshell::AppHandle& app, const webshell::Json& payload);

// The links of a "deep-link://new-url" payload, normalised: a list of texts
// that each parse as a URL (or that list as JSON text). Nothing for anything else.
std::optional<std::vector<std::string>> links_from_payload(const webshell::Json& payload);

}  // namespace tarnwick_desktop_lib
