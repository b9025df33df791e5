#include "capabilities/scope_match.h"

#include <glib.h>

#include <system_error>

namespace tarnwick_desktop_lib::capabilities {
namespace fs = std::filesystem;

std::optional<PathRule> resolve_path_pattern(std::string_view pattern, const VariableResolver& variables) {
    if (!pattern.starts_with("$")) {
        return std::nullopt;
    }
    PathRule rule;
    std::string_view variable = pattern;
    if (pattern.ends_with("/**")) {
        rule.depth = PathRule::Depth::Recursive;
        variable = pattern.substr(0, pattern.size() - 3);
    } else if (pattern.ends_with("/*")) {
        rule.depth = PathRule::Depth::Children;
        variable = pattern.substr(0, pattern.size() - 2);
    }
    if (variable.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    auto base = variables(variable);
    if (!base || !base->is_absolute()) {
        return std::nullopt;
    }
    auto resolved = resolve_requested_path(base->string());
    if (!resolved) {
        return std::nullopt;
    }
    rule.base = *resolved;
    return rule;
}

webshell::Result<fs::path> resolve_requested_path(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return webshell::fail("the path holds a NUL byte");
    }
    fs::path path{std::string(text)};
    if (!path.is_absolute()) {
        return webshell::fail("the path is not absolute");
    }
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error) {
        return webshell::fail("the path cannot be resolved: " + error.message());
    }
    resolved = resolved.lexically_normal();
    // "/a/b/" and "/a/b" are the same place.
    if (resolved.has_relative_path() && !resolved.has_filename()) {
        resolved = resolved.parent_path();
    }
    return resolved;
}

bool rule_matches(const PathRule& rule, const fs::path& resolved) {
    if (resolved == rule.base) {
        return true;
    }
    if (rule.depth == PathRule::Depth::Exact) {
        return false;
    }
    // Compare whole components so "/home/u/Downloads2" is not below "/home/u/Downloads".
    auto base_it = rule.base.begin();
    auto path_it = resolved.begin();
    for (; base_it != rule.base.end(); ++base_it, ++path_it) {
        if (path_it == resolved.end() || *path_it != *base_it) {
            return false;
        }
    }
    size_t below = static_cast<size_t>(std::distance(path_it, resolved.end()));
    if (below == 0) {
        return true;
    }
    return rule.depth == PathRule::Depth::Recursive || below == 1;
}

webshell::Result<std::string> normalize_url(std::string_view url) {
    for (char c : url) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
            return webshell::fail("the URL holds a blank or a control character");
        }
    }
    std::string text(url);
    GError* error = nullptr;
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, &error);
    if (uri == nullptr) {
        std::string message = error != nullptr ? error->message : "invalid URL";
        g_clear_error(&error);
        return webshell::fail(message);
    }
    if (g_uri_get_userinfo(uri) != nullptr) {
        // "http://localhost:@elsewhere/" would pass a "http://localhost:*" pattern.
        g_uri_unref(uri);
        return webshell::fail("the URL carries user information");
    }
    std::string scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    std::string lowered_host = host != nullptr ? host : "";
    for (char& c : scheme) {
        c = static_cast<char>(g_ascii_tolower(c));
    }
    for (char& c : lowered_host) {
        c = static_cast<char>(g_ascii_tolower(c));
    }
    GUri* normal = g_uri_build_with_user(G_URI_FLAGS_ENCODED, scheme.c_str(), g_uri_get_user(uri),
                                         g_uri_get_password(uri), g_uri_get_auth_params(uri),
                                         host != nullptr ? lowered_host.c_str() : nullptr, g_uri_get_port(uri),
                                         g_uri_get_path(uri), g_uri_get_query(uri), g_uri_get_fragment(uri));
    char* written = g_uri_to_string(normal);
    std::string result = written;
    g_free(written);
    g_uri_unref(normal);
    g_uri_unref(uri);
    return result;
}

bool url_pattern_matches(std::string_view pattern, std::string_view text) {
    size_t p = 0;
    size_t t = 0;
    size_t star = std::string_view::npos;
    size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            while (p < pattern.size() && pattern[p] == '*') {
                ++p;
            }
            star = p;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace tarnwick_desktop_lib::capabilities
