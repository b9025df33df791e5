// Deep links: a second launch's argument and the facility's event payload.
#include <cstddef>
#include <cstdint>
#include <string>

#include "deep_link/link_rules.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto parsed = webshell::deep_link::parse_url(text);
    if (parsed) {
        FUZZ_CHECK(!parsed->scheme.empty());
        FUZZ_CHECK(!parsed->serialized.empty());
        // A scheme that comes back with capitals fails the run: "TARNWICK:x" may be refused or
        // read as "tarnwick", but not returned as written.
        for (char c : parsed->scheme) {
            FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
        }
    }
    const std::optional<std::vector<std::string>> schemes = std::vector<std::string>{"tarnwick"};
    // The first argument stands for the program's path, leaving the fuzzed text as the link
    // candidate.
    auto link = webshell::deep_link::link_from_args({"/usr/bin/tarnwick", text}, schemes);
    if (link) {
        FUZZ_CHECK(link->starts_with("tarnwick:"));
        (void)webshell::deep_link::fingerprint(*link);
    }
    return 0;
}
