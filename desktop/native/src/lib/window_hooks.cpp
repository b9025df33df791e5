/*
 * Stops the backend on close and exit events and looks up the main window for other code. Closing
 * can reach cleanup_backend more than once, through CloseRequested, ExitRequested and Exit, so
 * that call has to bear repetition.
 */
#include "lib/window_hooks.h"

#include "lib/generated_context.h"
#include "sidecar/backend_stop.h"

namespace tarnwick_desktop_lib {

void on_window_event(const webshell::AppHandle& app, webshell::Window&, webshell::WindowEventKind kind) {
    if (kind == webshell::WindowEventKind::CloseRequested) {
        sidecar::cleanup_backend(*app);
    }
}

void on_run_event(const webshell::AppHandle& app, webshell::RunEventKind kind) {
    if (kind == webshell::RunEventKind::ExitRequested || kind == webshell::RunEventKind::Exit) {
        sidecar::cleanup_backend(*app);
    }
}

std::shared_ptr<webshell::Window> get_main_window(const webshell::App& app) {
    auto window = app.get_window(kMainWindowLabel);
    if (!window) {
        return nullptr;
    }
    // A window without web views passes, as no label can differ.
    for (const auto& label : window->webview_labels()) {
        if (label != window->label()) {
            return nullptr;
        }
    }
    return window;
}

}  // namespace tarnwick_desktop_lib
