/*
 * Decides whether a program's arguments carry a deep link and turns it into normalised text. The
 * schemes come from the plugin settings; link_from_args parses the single argument and compares
 * its scheme with them. Redacted and fingerprinted forms serve output that must not show the full
 * link.
 */
#include "link_rules.h"

#include <glib.h>

#include <algorithm>

#include "core/uri_text.h"

namespace webshell::deep_link {

std::optional<ParsedUrl> parse_url(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // The unsigned type matters: where plain char is signed, bytes from 0x80 up would be negative
    // and refused here, whereas now GLib judges them. Refusing NUL also ensures that c_str() below
    // passes on the whole text.
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f) {
            return std::nullopt;
        }
    }
    std::string owned(text);
    GUri* uri = g_uri_parse(owned.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (uri == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> serialized = uri_text(uri);
    if (!serialized) {
        g_uri_unref(uri);
        return std::nullopt;
    }
    ParsedUrl parsed;
    // The scheme belongs to uri, so it must be copied before the unref.
    parsed.scheme = g_uri_get_scheme(uri);  // the parser lower-cases it
    parsed.serialized = std::move(*serialized);
    g_uri_unref(uri);
    return parsed;
}

std::optional<std::vector<std::string>> configured_schemes(const AppConfiguration& config) {
    auto settings = config.plugins.find("deep-link");
    if (settings == config.plugins.end() || settings->second.is_null()) {
        return std::nullopt;
    }
    std::vector<std::string> schemes;
    const auto& value = settings->second;
    if (value.is_object() && value.contains("desktop") && value["desktop"].is_object() &&
        value["desktop"].contains("schemes") && value["desktop"]["schemes"].is_array()) {
        for (const auto& scheme : value["desktop"]["schemes"]) {
            if (scheme.is_string()) {
                schemes.push_back(scheme.get<std::string>());
            }
        }
    }
    // Settings without a usable list give an empty list, not nothing; no link matches it.
    return schemes;
}

namespace {
std::string lower_ascii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_tolower(static_cast<gchar>(c))); });
    return text;
}
}  // namespace

std::optional<std::string> link_from_args(const std::vector<std::string>& args,
                                          const std::optional<std::vector<std::string>>& schemes) {
    if (!schemes || args.size() != 2) {
        return std::nullopt;
    }
    auto parsed = parse_url(args[1]);
    if (!parsed) {
        return std::nullopt;
    }
    for (const auto& scheme : *schemes) {
        // Lowering the configured name makes a setting of "Foo" match the link "FOO:bar", whose
        // parsed scheme is "foo".
        if (lower_ascii(scheme) == parsed->scheme) {
            return parsed->serialized;
        }
    }
    return std::nullopt;
}

std::string redacted(std::string_view url) {
    auto end = url.find_first_of("?#");
    return std::string(url.substr(0, end));
}

std::string fingerprint(std::string_view url) {
    // The digest covers the query and fragment, so links that differ only there still get
    // different fingerprints.
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(url.data()),
                                                url.size());
    std::string text = redacted(url) + " sha256=" + digest;
    g_free(digest);
    return text;
}

}  // namespace webshell::deep_link
