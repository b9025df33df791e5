/*
 * Repairs text by cutting it at NUL bytes, passing each piece through GLib and joining the results
 * with the NULs put back. Paths take the same way through their native bytes.
 */
#include "sidecar/text_decoding.h"

#include <glib.h>

namespace tarnwick_desktop_lib::sidecar {

namespace {

// GLib counts a NUL byte as invalid; it is valid UTF-8, so NULs are kept aside.
std::string lossy_segment(std::string_view bytes) {
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) {
        return std::string(bytes);
    }
    gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    std::string result(valid);
    g_free(valid);
    return result;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
    std::string result;
    size_t start = 0;
    for (;;) {
        size_t nul = bytes.find('\0', start);
        // After a final NUL, start equals the size, which substr accepts: "a" plus NUL gives "a",
        // the NUL and an empty piece.
        result += lossy_segment(bytes.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
        if (nul == std::string_view::npos) {
            return result;
        }
        result.push_back('\0');
        start = nul + 1;
    }
}

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

}  // namespace tarnwick_desktop_lib::sidecar
