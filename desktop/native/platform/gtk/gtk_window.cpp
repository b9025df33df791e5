/*
 * Builds a GTK window around one bridged web view and carries out show, focus and close on it.
 * create() has to run first; it connects the delete-event and destroy signals with this object as
 * their data, so the object must outlive the widget. When the widget is destroyed, on_destroy
 * clears both widget pointers; from then on show, set_focus and close report failure and destroy
 * does nothing. Both signal handlers pass the event to the application's window_event_hook_ if one
 * is set.
 */
#include "gtk_window.h"

#include "application.h"
#include "asset_scheme.h"
#include "bridge/bridge.h"
#include "core/main_thread.h"

#ifdef TARNWICK_TEST_BUILD
#include <cstdlib>

#include "core/console.h"
#include "test_reports.h"
#endif

namespace webshell {

GtkShellWindow::GtkShellWindow(ShellApp& app, const WindowSettings& settings)
    : app_(app), settings_(settings), label_(settings.label) {}

GtkShellWindow::~GtkShellWindow() = default;

Status GtkShellWindow::create() {
    GtkWidget* widget = gtk_application_window_new(app_.gtk_application());
    if (widget == nullptr) {
        return fail("failed to create the window \"" + label_ + "\"");
    }
    window_ = GTK_WINDOW(widget);
    gtk_window_set_title(window_, settings_.title.c_str());
    gtk_window_set_default_size(window_, static_cast<int>(settings_.width), static_cast<int>(settings_.height));
    // One limit is enough to set the hint; the absent one counts as 0. A min_width of 400 alone
    // gives a minimum of 400 by 0.
    if (settings_.min_width || settings_.min_height) {
        GdkGeometry geometry{};
        geometry.min_width = static_cast<int>(settings_.min_width.value_or(0));
        geometry.min_height = static_cast<int>(settings_.min_height.value_or(0));
        gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(window_, settings_.resizable);
    gtk_window_set_decorated(window_, settings_.decorations);

    const Icon& icon = app_.context().default_window_icon;
    // The pixels must be RGBA rows without padding: an icon 32 pixels wide has 128 bytes per row.
    if (!icon.rgba.empty()) {
        // The pixels are a constant table: the pixbuf borrows them.
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                     static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                     static_cast<int>(icon.width * 4), nullptr, nullptr);
        gtk_window_set_icon(window_, pixbuf);
        // Dialogs (About, file choosers, messages) take the default icon.
        gtk_window_set_default_icon(pixbuf);
        // The window and the default icon hold their own references, so only ours is dropped here.
        g_object_unref(pixbuf);
    }

    // The view comes with the command bridge (page script, calls, events, navigation policy).
    webview_ = bridge::create_bridged_web_view(app_, label_);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(webview_));

    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
#ifdef TARNWICK_TEST_BUILD
    // For the start-up benchmark.
    if (std::getenv("TARNWICK_TEST_REPORT_MAP") != nullptr) {
        // Connected before the window is shown, or the first map would be missed.
        test_reports::report_first_map(widget, print_line);
    }
#endif

    webkit_web_view_load_uri(webview_, asset_url_for(settings_.url).c_str());
    // The view is shown even if the window starts hidden, so a later show() has to show only the
    // window itself.
    gtk_widget_show(GTK_WIDGET(webview_));
    if (settings_.visible) {
        gtk_widget_show(widget);
    }
    return ok();
}

Status GtkShellWindow::show() {
    if (window_ == nullptr) {
        return fail("the window is gone");
    }
    gtk_widget_show(GTK_WIDGET(window_));
    return ok();
}

Status GtkShellWindow::set_focus() {
    if (window_ == nullptr) {
        return fail("the window is gone");
    }
    gtk_window_present(window_);
    return ok();
}

Status GtkShellWindow::close() {
    if (window_ == nullptr) {
        return fail("the window is gone");
    }
    // Behaves like the user's close: the close-request hook runs first.
    gtk_window_close(window_);
    return ok();
}

// Skips delete-event, so the hook gets no CloseRequested, but on_destroy still runs and clears
// window_. A second call therefore does nothing.
void GtkShellWindow::destroy() {
    if (window_ != nullptr) {
        gtk_widget_destroy(GTK_WIDGET(window_));
    }
}

// Returning FALSE lets GTK go on to destroy the window, so the hook sees CloseRequested first and
// Destroyed after it.
gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<GtkShellWindow*>(self);
    if (window->app_.window_event_hook_) {
        window->app_.window_event_hook_(window->app_.shared_from_this(), *window, WindowEventKind::CloseRequested);
    }
    return FALSE;  // the hook never keeps the window open
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<GtkShellWindow*>(self);
    // Cleared before the hook runs: a hook that calls show() or close() then gets "the window is
    // gone" instead of touching a widget that is being torn down.
    window->window_ = nullptr;
    window->webview_ = nullptr;
    if (window->app_.window_event_hook_) {
        window->app_.window_event_hook_(window->app_.shared_from_this(), *window, WindowEventKind::Destroyed);
    }
}

}  // namespace webshell
