// What the update endpoint and the package repository answer: the release
// manifest and the Debian package index.
#include <cstddef>
#include <cstdint>
#include <string>

#include "apt_update/package_index.h"
#include "fuzz_support.h"
#include "updater/release_manifest.h"

namespace apt = tarnwick_desktop_lib::apt_update;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The platform pair is fixed so that fuzzing effort goes into the manifest text.
    if (auto manifest = webshell::updater::parse_release_manifest(text, "linux", "x86_64")) {
        FUZZ_CHECK(webshell::SemanticVersion::parse(manifest->version).has_value());
    }
    // The same bytes are decoded with no content type, as UTF-8 and under a quoted charset.
    for (auto type : {std::optional<std::string_view>{}, std::optional<std::string_view>{"text/plain; charset=utf-8"},
                      std::optional<std::string_view>{"text/plain; charset=\"latin1\""}}) {
        const std::string body = apt::decode_index_body(text, type);
        (void)apt::best_listed_version(body);
    }
    // The first line also serves as a content type: "text/plain\nPackage: x" decodes "Package: x"
    // under "text/plain". Without a newline this step is skipped.
    const size_t line = text.find('\n');
    if (line != std::string::npos) {
        (void)apt::decode_index_body(text.substr(line + 1), text.substr(0, line));
    }
    (void)apt::package_index_url(text);
    return 0;
}
