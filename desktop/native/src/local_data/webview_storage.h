#pragma once
// Clearing what the web view keeps on disk (local storage, IndexedDB, caches,
// cookies), where the front-end holds its workspace.
#include "core/app.h"
#include "core/error.h"

namespace tarnwick_desktop_lib::local_data {

inline constexpr const char* kNoMainWindowText = "the main window is not available";

// Waits until the shell reports the outcome. Must not run on the main thread,
// which delivers that outcome.
webshell::Status clear_webview_storage(webshell::App& app);

}  // namespace tarnwick_desktop_lib::local_data
