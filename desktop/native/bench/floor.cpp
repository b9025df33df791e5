// The benchmark floor: the least a GTK 3 window with a WebKitGTK web view can
// do for each thing the start-up and bridge benchmarks time. It serves the
// files of one directory under the "floor" scheme, answers the script message
// "floor" with a reply, and emits events into the page on request. Its
// reports use the test build's line forms, so one harness reads both programs.
//
// usage: tarnwick_floor ROOT_DIR [PAGE]   (PAGE defaults to index.html)
// TARNWICK_TEST_PAGE_PROBE: an async function body run after each finished
// load, printed as "[TEST] page-probe <uri> <json>".
// The first map of the window prints "[TEST] window-mapped <epoch ms>".
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "test_reports.h"

namespace {

const char* root_dir = nullptr;

// The page reaches the floor as window.webkit.messageHandlers.floor; a
// message is {op: "echo"} (answered "Tab closed!", the reply of the command
// that ours is timed with) or {op: "emit", count, batched}.
constexpr const char* kEchoReply = "Tab closed!";

void print_now(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    gchar* relative = g_uri_unescape_string(path != nullptr && path[0] == '/' ? path + 1 : "", nullptr);
    gchar* file = relative != nullptr && std::string(relative).find("..") == std::string::npos
                      ? g_build_filename(root_dir, relative[0] != '\0' ? relative : "index.html", nullptr)
                      : nullptr;
    gchar* data = nullptr;
    gsize size = 0;
    if (file == nullptr || !g_file_get_contents(file, &data, &size, nullptr)) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such file");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    } else {
        gchar* type = g_content_type_guess(file, reinterpret_cast<const guchar*>(data), size, nullptr);
        gchar* mime = g_content_type_get_mime_type(type);
        // The guess knows no modules by their extension; the page needs scripts typed as such.
        const char* shown = g_str_has_suffix(file, ".js") || g_str_has_suffix(file, ".mjs") ? "text/javascript"
                            : g_str_has_suffix(file, ".css")                               ? "text/css"
                                                                                           : mime;
        GInputStream* stream = g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), g_free);
        webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), shown);
        g_object_unref(stream);
        g_free(mime);
        g_free(type);
    }
    g_free(file);
    g_free(relative);
}

std::string events_script(gint64 from, gint64 to) {
    std::string script = "[";
    for (gint64 i = from; i < to; ++i) {
        script += (i > from ? ",{\"seq\":" : "{\"seq\":") + std::to_string(i) + "}";
    }
    return script + "].forEach((e) => window.__floorEvent(e));";
}

void emit_events(WebKitWebView* view, gint64 count, bool batched) {
    if (batched) {
        std::string script = events_script(0, count);
        webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
        return;
    }
    for (gint64 i = 0; i < count; ++i) {
        std::string script = "window.__floorEvent({\"seq\":" + std::to_string(i) + "});";
        webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    }
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer view) {
    JSCContext* context = jsc_value_get_context(message);
    JSCValue* op = jsc_value_is_object(message) ? jsc_value_object_get_property(message, "op") : nullptr;
    gchar* name = op != nullptr ? jsc_value_to_string(op) : nullptr;
    std::string which = name != nullptr ? name : "";
    if (which == "echo") {
        JSCValue* answer = jsc_value_new_string(context, kEchoReply);
        webkit_script_message_reply_return_value(reply, answer);
        g_object_unref(answer);
    } else if (which == "emit") {
        JSCValue* count = jsc_value_object_get_property(message, "count");
        JSCValue* batched = jsc_value_object_get_property(message, "batched");
        const gint64 n = jsc_value_is_number(count) ? static_cast<gint64>(jsc_value_to_double(count)) : 0;
        emit_events(WEBKIT_WEB_VIEW(view), n, jsc_value_to_boolean(batched));
        JSCValue* answer = jsc_value_new_number(context, static_cast<double>(n));
        webkit_script_message_reply_return_value(reply, answer);
        g_object_unref(answer);
        g_object_unref(batched);
        g_object_unref(count);
    } else {
        webkit_script_message_reply_return_error_message(reply, "unknown message");
    }
    g_free(name);
    if (op != nullptr) {
        g_object_unref(op);
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s ROOT_DIR [PAGE]\n", argv[0]);
        return 2;
    }
    root_dir = argv[1];
    const std::string page = argc == 3 ? argv[2] : "index.html";
    gtk_init(nullptr, nullptr);

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "floor", serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "floor");
    // As for the program's own scheme: module scripts load only from a CORS-enabled one.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "floor");

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    g_signal_connect(content, "script-message-with-reply-received::floor", G_CALLBACK(on_message), view);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "floor", nullptr);
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view), TRUE);
    if (const char* body = std::getenv("TARNWICK_TEST_PAGE_PROBE"); body != nullptr) {
        webshell::test_reports::attach_page_probe(view, body, print_now);
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Tarnwick floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 900);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    webshell::test_reports::report_first_map(window, print_now);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(view, ("floor://app/" + page).c_str());
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
