/*
 * Asks the shell to clear the browsing data and uses a promise and its future to turn the callback
 * into a blocking call; without a main window it fails before asking.
 */
#include "local_data/webview_storage.h"

#include <future>
#include <memory>

namespace tarnwick_desktop_lib::local_data {

webshell::Status clear_webview_storage(webshell::App& app) {
    if (app.get_window("main") == nullptr) {
        return webshell::fail(kNoMainWindowText);
    }
    // Shared because a promise is move-only, while the callback may have to be copied.
    auto finished = std::make_shared<std::promise<webshell::Status>>();
    auto outcome = finished->get_future();
    app.clear_browsing_data([finished](webshell::Status status) { finished->set_value(std::move(status)); });
    try {
        return outcome.get();
    } catch (const std::future_error&) {
        // The shell dropped the request without an answer.
        return webshell::fail("the browsing data was not cleared");
    }
}

}  // namespace tarnwick_desktop_lib::local_data
