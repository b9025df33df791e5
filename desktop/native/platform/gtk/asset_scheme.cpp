/*
 * Serves the web view's pages from an asset provider over a custom URI scheme.
 * register_asset_scheme installs serve as the handler together with a pointer to the generated
 * context. For each request serve derives the origin from the URI's host, resolves the path to an
 * asset for that origin, and answers with the bytes, the MIME type and, for HTML, a policy header.
 * A request that fails at one of these steps ends in the same not-found error, so the page cannot
 * tell the cases apart.
 */
#include "asset_scheme.h"

#include <libsoup/soup.h>

#include "assets/request_rules.h"

#ifdef TARNWICK_TEST_BUILD
#include <cstdlib>

#include "core/console.h"
#include "test_reports.h"
#endif

namespace webshell {
namespace {

// The handler's user data. It borrows the context, so the GeneratedContext must outlive every
// request served on the scheme.
struct SchemeData {
    const GeneratedContext* generated;
};

#ifdef TARNWICK_TEST_BUILD
// Lets end-to-end tests read page state without the command bridge: the web
// view's console goes to standard output, and after each finished load the
// async function body in TARNWICK_TEST_PAGE_PROBE runs in the page and its
// JSON result is printed as "[TEST] page-probe <uri> <json>".
void attach_test_probe(WebKitURISchemeRequest* request) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    // serve runs once per request, so a marker stored on the view keeps later requests from
    // connecting the probe again and printing each result several times.
    if (view == nullptr || g_object_get_data(G_OBJECT(view), "tarnwick-test-probe") != nullptr) {
        return;
    }
    g_object_set_data(G_OBJECT(view), "tarnwick-test-probe", GINT_TO_POINTER(1));
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view), TRUE);
    if (const char* body = std::getenv("TARNWICK_TEST_PAGE_PROBE"); body != nullptr) {
        test_reports::attach_page_probe(view, body, print_line);
    }
}
#endif

void finish_not_found(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

std::optional<assets::AssetOrigin> request_origin(WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    GUri* parsed = uri != nullptr ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
    if (parsed == nullptr) {
        return std::nullopt;
    }
    std::optional<assets::AssetOrigin> origin;
    const char* host = g_uri_get_host(parsed);
    if (host != nullptr && g_uri_get_port(parsed) == -1 && g_uri_get_userinfo(parsed) == nullptr) {
        origin = assets::origin_for_host(host);
    }
    // host points into parsed, so the URI may be released only after origin_for_host has read it.
    g_uri_unref(parsed);
    return origin;
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto* scheme = static_cast<const SchemeData*>(data);
#ifdef TARNWICK_TEST_BUILD
    attach_test_probe(request);
#endif
    const GeneratedContext& generated = *scheme->generated;
    if (!generated.assets) {
        finish_not_found(request);
        return;
    }
    auto origin = request_origin(request);
    if (!origin) {
        finish_not_found(request);
        return;
    }
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    // A null path is replaced by an empty one, because building a C++ string from a null pointer
    // is undefined.
    auto served = assets::resolve_request(*generated.assets, raw_path != nullptr ? raw_path : "", *origin);
    if (!served) {
        finish_not_found(request);
        return;
    }

    // The bytes move to a heap vector that the GBytes owns and deletes through its callback:
    // WebKit may read the stream after serve has returned. Only bytes is moved from, so
    // served->key stays usable below.
    auto* bytes = new std::vector<uint8_t>(std::move(served->bytes));
    GBytes* gbytes = g_bytes_new_with_free_func(
        bytes->data(), bytes->size(), [](gpointer owned) { delete static_cast<std::vector<uint8_t>*>(owned); }, bytes);
    const auto length = static_cast<gint64>(g_bytes_get_size(gbytes));
    GInputStream* input = g_memory_input_stream_new_from_bytes(gbytes);
    // The stream holds its own reference to the bytes, so ours can go; the length was read before
    // this.
    g_bytes_unref(gbytes);

    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(input, length);
    g_object_unref(input);
    const std::string mime(assets::mime_type_for(served->key));
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", mime.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    if (assets::is_html_page(served->key)) {
        const SecuritySettings& security = generated.config.security;
        // The policy follows the request's origin, not the asset: the same page gets
        // report_app_policy on the report origin and content_security_policy elsewhere.
        const std::string& configured = *origin == assets::AssetOrigin::ReportApp ? security.report_app_policy
                                                                                   : security.content_security_policy;
        const std::string policy = assets::policy_with_hashes(configured,
                                                              generated.assets->csp_hashes_for_page(served->key));
        soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

}  // namespace

std::string asset_url_for(const std::string& path) {
    std::string url = kAssetOrigin;
    if (path.empty() || path.front() != '/') {
        url += '/';
    }
    return url + path;
}

void register_asset_scheme(WebKitWebContext* context, const GeneratedContext& generated) {
    if (generated.assets) {
        // Runs before the scheme is registered, and so before a first request can reach serve.
        generated.assets->prepare_assets();
    }
    // No destroy callback is passed, so the SchemeData stays allocated for the life of the
    // process; it keeps the address of generated, not a copy.
    webkit_web_context_register_uri_scheme(context, kAssetScheme, serve, new SchemeData{&generated}, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
}

}  // namespace webshell
