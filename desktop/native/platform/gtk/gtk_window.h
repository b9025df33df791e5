#pragma once
// A native window holding one web view, created from its WindowSettings.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "core/app.h"
#include "core/context.h"

namespace webshell {

class ShellApp;

class GtkShellWindow final : public Window, public std::enable_shared_from_this<GtkShellWindow> {
public:
    GtkShellWindow(ShellApp& app, const WindowSettings& settings);
    ~GtkShellWindow() override;

    // Builds the widgets and loads the start page.
    Status create();

    std::string label() const override { return label_; }
    std::vector<std::string> webview_labels() const override { return {label_}; }
    Status show() override;
    Status set_focus() override;
    Status close() override;
    // Destroys the window without a close request (application exit).
    void destroy();

    GtkWindow* gtk_window() const { return window_; }
    WebKitWebView* webview() const { return webview_; }

private:
    static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void on_destroy(GtkWidget* widget, gpointer self);

    ShellApp& app_;
    WindowSettings settings_;
    std::string label_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* webview_ = nullptr;
};

}  // namespace webshell
