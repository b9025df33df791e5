/*
 * Reads the updater's settings from JSON, fills endpoint templates and extracts the origin of
 * https URLs. from_json uses https_origin to vet each endpoint while its placeholders are still in
 * place; fill_endpoint replaces them later, for each request.
 */
#include "updater/updater_settings.h"

namespace webshell::updater {

namespace {

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    size_t at = 0;
    while ((at = text.find(placeholder, at)) != std::string::npos) {
        text.replace(at, placeholder.size(), value);
        // Continuing after the inserted value keeps a value that contains the placeholder from
        // being expanded again, which could otherwise go on forever.
        at += value.size();
    }
}

}  // namespace

Result<UpdaterSettings> UpdaterSettings::from_json(const nlohmann::json& settings) {
    if (!settings.is_object()) {
        return fail("The updater is not configured: its settings are missing");
    }
    UpdaterSettings result;
    auto endpoints = settings.find("endpoints");
    if (endpoints == settings.end() || !endpoints->is_array() || endpoints->empty()) {
        return fail("The updater is not configured: no update endpoints are set");
    }
    for (const auto& endpoint : *endpoints) {
        // The type test comes first because get throws on a value that is not a string. One bad
        // endpoint rejects the whole settings.
        if (!endpoint.is_string() || !https_origin(endpoint.get<std::string>())) {
            return fail("The updater is not configured: every update endpoint must be an https URL");
        }
        result.endpoints.push_back(endpoint.get<std::string>());
    }
    // A missing key is allowed and leaves pubkey empty.
    if (auto pubkey = settings.find("pubkey"); pubkey != settings.end()) {
        if (!pubkey->is_string()) {
            return fail("The updater is not configured: pubkey must be a text");
        }
        result.pubkey = pubkey->get<std::string>();
    }
    return result;
}

// With "linux" and "x86_64", "{{target}}/{{arch}}" becomes "linux/x86_64". Text without
// placeholders is returned unchanged.
std::string fill_endpoint(std::string_view endpoint_template, std::string_view target, std::string_view arch,
                          std::string_view current_version) {
    std::string url(endpoint_template);
    replace_all(url, "{{target}}", target);
    replace_all(url, "{{arch}}", arch);
    replace_all(url, "{{current_version}}", current_version);
    return url;
}

std::optional<std::string> https_origin(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (!url.starts_with(scheme)) {
        return std::nullopt;
    }
    // The authority ends at the first '/', '?' or '#', or at the end of the text. A port stays
    // part of it: "host:8443/a?b" after the scheme yields "host:8443".
    size_t host_end = url.find_first_of("/?#", scheme.size());
    std::string_view authority = url.substr(scheme.size(), host_end == std::string_view::npos
                                                              ? std::string_view::npos
                                                              : host_end - scheme.size());
    // Text before '@' is user information and not the host, so a URL carrying it is refused.
    if (authority.empty() || authority.find('@') != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(scheme) + std::string(authority);
}

}  // namespace webshell::updater
