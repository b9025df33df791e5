/*
 * Prints lines about a window and its page through a print function the caller supplies.
 * attach_page_probe listens for finished loads; each one starts an asynchronous script call, and
 * on_probe_finished later prints its result or error. report_first_map listens for the window's
 * map event and disconnects itself after the first.
 */
#include "test_reports.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace webshell::test_reports {
namespace {

// Belongs to the signal connection and serves all loads of one view.
struct Probe {
    std::string body;
    PrintLine print;
};

// One per script call, deleted by on_probe_finished. It copies the URI at the time the load
// finished, so the line names the right page even if the view has moved on.
struct PendingProbe {
    std::string uri;
    PrintLine print;
};

// Quoted without the script engine: a context made and dropped here would be a
// second engine on the main thread beside the web view's own.
std::string error_json(const char* message) {
    // The replace handler substitutes invalid UTF-8, where the default would throw; the indent of
    // -1 keeps the text on one line.
    return nlohmann::json{{"probeError", message}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void on_probe_finished(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<PendingProbe*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    std::string json;
    if (value == nullptr) {
        json = error_json(error != nullptr ? error->message : "unknown");
        g_clear_error(&error);
    } else {
        gchar* text = jsc_value_to_json(value, 0);
        json = text != nullptr ? text : "null";
        g_free(text);
        g_object_unref(value);
    }
    pending->print("[TEST] page-probe " + pending->uri + " " + json);
    delete pending;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) {
        return;
    }
    const auto* probe = static_cast<const Probe*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    webkit_web_view_call_async_javascript_function(view, probe->body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   on_probe_finished,
                                                   new PendingProbe{uri != nullptr ? uri : "", probe->print});
}

gboolean on_first_map(GtkWidget* widget, GdkEvent*, gpointer data) {
    char line[64];
    // g_get_real_time counts microseconds, so 1500 prints as 1.500 ms.
    std::snprintf(line, sizeof line, "[TEST] window-mapped %.3f", static_cast<double>(g_get_real_time()) / 1000.0);
    reinterpret_cast<PrintLine>(data)(line);
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_first_map), data);
    return FALSE;
}

}  // namespace

void attach_page_probe(WebKitWebView* view, const char* probe_body, PrintLine print) {
    // Copies probe_body, so the caller's text need not last; the closure's callback deletes the
    // Probe when the connection goes away.
    g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed), new Probe{probe_body, print},
                          [](gpointer data, GClosure*) { delete static_cast<Probe*>(data); }, GConnectFlags{});
}

void report_first_map(GtkWidget* window, PrintLine print) {
    g_signal_connect(window, "map-event", G_CALLBACK(on_first_map), reinterpret_cast<gpointer>(print));
}

}  // namespace webshell::test_reports
