#include "asset_scheme.h"

namespace webshell {
namespace {

constexpr const char* kPlaceholderPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tarnwick</title></head>"
    "<body style=\"font-family:sans-serif\"><h1>Tarnwick</h1></body></html>";

struct SchemeData {
    const GeneratedContext* generated;
};

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto* scheme = static_cast<const SchemeData*>(data);
    std::string path = webkit_uri_scheme_request_get_path(request);
    std::optional<std::vector<uint8_t>> body;
    if (scheme->generated->assets) {
        body = scheme->generated->assets->get(path);
    }
    if (!body) {
        body = std::vector<uint8_t>(kPlaceholderPage, kPlaceholderPage + std::char_traits<char>::length(kPlaceholderPage));
    }
    auto* bytes = new std::vector<uint8_t>(std::move(*body));
    GBytes* gbytes = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                                [](gpointer owned) { delete static_cast<std::vector<uint8_t>*>(owned); },
                                                bytes);
    GInputStream* input = g_memory_input_stream_new_from_bytes(gbytes);
    g_bytes_unref(gbytes);
    webkit_uri_scheme_request_finish(request, input, -1, "text/html");
    g_object_unref(input);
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
    webkit_web_context_register_uri_scheme(context, kAssetScheme, serve, new SchemeData{&generated}, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
}

}  // namespace webshell
