/*
 * Lets a WebDriver session drive the main window in test builds; other builds get stubs.
 * enable_automation opens the web context to automation, and when a session starts, its request
 * for a web view is answered with the existing one.
 */
#include "bridge/automation.h"

#include "gtk/application.h"
#include "gtk/gtk_window.h"

namespace webshell::bridge {

#ifdef TARNWICK_TEST_BUILD
namespace {

// Null when "main" does not exist or is not a GtkShellWindow.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto* app = static_cast<ShellApp*>(data);
    auto window = std::dynamic_pointer_cast<GtkShellWindow>(app->get_window("main"));
    return window ? window->webview() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Tarnwick");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

bool automation_mode(const ShellApp& app) {
    return app.paths().environment().get_non_empty("WEBKIT_INSPECTOR_SERVER").has_value();
}

void enable_automation(ShellApp& app, WebKitWebContext* context) {
    // The context is shared between calls, so the second test keeps a later call from connecting
    // the handler twice. The handler keeps the address of app, which must stay valid as long as
    // the context can emit.
    if (!automation_mode(app) || webkit_web_context_is_automation_allowed(context)) {
        return;
    }
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &app);
}
#else
bool automation_mode(const ShellApp&) { return false; }
void enable_automation(ShellApp&, WebKitWebContext*) {}
#endif

}  // namespace webshell::bridge
