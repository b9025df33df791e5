#pragma once
#include "core/app.h"
#include "gtk/application.h"

namespace tarnwick_desktop_lib {

// A close request stops the backend; every other window event is ignored.
void on_window_event(const webshell::AppHandle& app, webshell::Window& window, webshell::WindowEventKind kind);
// The exit-requested and exit events stop the backend; nothing prevents the exit.
void on_run_event(const webshell::AppHandle& app, webshell::RunEventKind kind);

// The window labelled "main" when every web view it holds carries that label; none otherwise.
std::shared_ptr<webshell::Window> get_main_window(const webshell::App& app);

}  // namespace tarnwick_desktop_lib
