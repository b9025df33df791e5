// Opener URLs against the program's URL scopes. The first line of an input
// is also tried as a pattern against the rest.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "capabilities/scope_policies.h"
#include "fuzz_support.h"

namespace caps = tarnwick_desktop_lib::capabilities;

namespace {

const caps::OpenerScopePolicy& subdomain_policy() {
    static const caps::OpenerScopePolicy policy(
        {caps::GrantScope{.allow = {caps::ScopeEntry{{"url", "https://*.example.test/**"}}}, .deny = {}}});
    return policy;
}

const caps::OpenerScopePolicy& program_policy() {
    static const caps::OpenerScopePolicy policy(
        {caps::GrantScope{.allow = {caps::ScopeEntry{{"url", "https://example.test/**"}},
                                    caps::ScopeEntry{{"url", "https://*.example.test/**"}},
                                    caps::ScopeEntry{{"url", "http://localhost:*"}},
                                    caps::ScopeEntry{{"url", "http://127.0.0.1:*"}}},
                          .deny = {}},
         caps::GrantScope{.allow = {caps::ScopeEntry{{"url", "mailto:*"}}, caps::ScopeEntry{{"url", "tel:*"}},
                                    caps::ScopeEntry{{"url", "http://*"}}, caps::ScopeEntry{{"url", "https://*"}}},
                          .deny = {}}});
    return policy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto normal = caps::normalize_url(text);
    if (normal) {
        // What is admitted is opened as written, so it must read back as the same URL.
        auto again = caps::normalize_url(*normal);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(*again == *normal);
    }
    (void)program_policy().admit(text);
    if (auto admitted = subdomain_policy().admit(text)) {
        // Whatever the subdomain pattern lets through is opened on a host below example.test.
        GUri* uri = g_uri_parse(admitted->c_str(), G_URI_FLAGS_ENCODED, nullptr);
        FUZZ_CHECK(uri != nullptr);
        const char* host = g_uri_get_host(uri);
        FUZZ_CHECK(host != nullptr);
        FUZZ_CHECK(std::string_view(host).ends_with(".example.test"));
        FUZZ_CHECK(std::string_view(g_uri_get_scheme(uri)) == "https");
        g_uri_unref(uri);
    }
    const size_t line = text.find('\n');
    if (line != std::string::npos) {
        (void)caps::url_pattern_matches(std::string_view(text).substr(0, line),
                                        std::string_view(text).substr(line + 1));
    }
    return 0;
}
