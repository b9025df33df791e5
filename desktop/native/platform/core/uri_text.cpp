#include "uri_text.h"

namespace webshell {

std::optional<std::string> uri_text(GUri* uri) {
    const char* path = g_uri_get_path(uri);
    // Asked anyway, GLib would also log a critical warning before answering NULL.
    if (g_uri_get_host(uri) == nullptr && path[0] == '/' && path[1] == '/') {
        return std::nullopt;
    }
    gchar* written = g_uri_to_string(uri);
    if (written == nullptr) {
        return std::nullopt;
    }
    std::string text = written;
    g_free(written);
    return text;
}

}  // namespace webshell
