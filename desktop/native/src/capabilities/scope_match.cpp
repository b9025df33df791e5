/*
 * Decides whether a path or URL falls under a scope entry. Both sides of a path check go through
 * resolve_requested_path, so that rule_matches can compare resolved paths component by component.
 * URLs are first brought to one written form by normalize_url, and url_pattern_matches then runs
 * the tokens of the pattern over that text. The functions keep no state between calls. Callers
 * must resolve or normalise first, as the two matching functions compare what they are given.
 */
#include "capabilities/scope_match.h"

#include <glib.h>

#include <system_error>
#include <vector>

#include "core/uri_text.h"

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
    // The base gets the same treatment as a requested path. If it kept a symbolic link, requests
    // below it would resolve to the link's target and never match.
    auto resolved = resolve_requested_path(base->string());
    if (!resolved) {
        return std::nullopt;
    }
    rule.base = *resolved;
    return rule;
}

webshell::Result<fs::path> resolve_requested_path(std::string_view text) {
    // System calls read a path as a C string and would stop at the NUL, so the path checked would
    // differ from the path opened.
    if (text.find('\0') != std::string_view::npos) {
        return webshell::fail("the path holds a NUL byte");
    }
    fs::path path{std::string(text)};
    if (!path.is_absolute()) {
        return webshell::fail("the path is not absolute");
    }
    std::error_code error;
    // Follows links in the part that exists and appends the rest, so a file that is yet to be
    // created can be checked too. The error_code form reports failures here instead of throwing.
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error) {
        return webshell::fail("the path cannot be resolved: " + error.message());
    }
    resolved = resolved.lexically_normal();
    // "/a/b/" and "/a/b" are the same place.
    if (resolved.has_relative_path() && !resolved.has_filename()) {
        // A trailing slash shows up as an empty last component, which would count as one more
        // level in rule_matches. The root has no relative part and is left alone.
        resolved = resolved.parent_path();
    }
    return resolved;
}

// The base itself matches at every depth. Both paths must already be resolved, because nothing is
// normalised here.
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
    // With base "/home/u/d" and path "/home/u/d/a/b" the loop uses up the whole base, which leaves
    // "a" and "b". Below is then 2, so Recursive matches and Children does not.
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

namespace {

// Bytes that would give the written URL another shape than the parsed one, or
// that no host name holds: GLib hands the host back percent-decoded.
bool acceptable_host(std::string_view host) {
    // The bytes are read as unsigned, so those of 0x80 and above, as in UTF-8 host names, are not
    // mistaken for control characters.
    for (unsigned char c : host) {
        if (c <= 0x20 || c == 0x7f || c == '/' || c == '\\' || c == '?' || c == '#' || c == '@') {
            return false;
        }
    }
    return true;
}

// One pass of parse, check and rewrite. Each way out after a successful parse must release uri, so
// the texts still needed are copied into std::string first.
webshell::Result<std::string> normalize_once(std::string_view url) {
    for (char c : url) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
            return webshell::fail("the URL holds a blank or a control character");
        }
    }
    std::string text(url);
    GError* error = nullptr;
    // The flag keeps path, query and fragment percent-encoded, so an escaped "/" or "?" in them is
    // not turned into a delimiter.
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
    // An absent host becomes empty text for the check only. The build below tests the pointer
    // again, so that no host and an empty host stay apart.
    std::string lowered_host = host != nullptr ? host : "";
    if (!acceptable_host(lowered_host)) {
        g_uri_unref(uri);
        return webshell::fail("the URL's host holds a character no host name has");
    }
    for (char& c : scheme) {
        // The ASCII form does not depend on the locale. Scheme and host ignore case, while the
        // path does not and is left as it is.
        c = static_cast<char>(g_ascii_tolower(c));
    }
    for (char& c : lowered_host) {
        c = static_cast<char>(g_ascii_tolower(c));
    }
    GUri* normal = g_uri_build_with_user(G_URI_FLAGS_ENCODED, scheme.c_str(), g_uri_get_user(uri),
                                         g_uri_get_password(uri), g_uri_get_auth_params(uri),
                                         host != nullptr ? lowered_host.c_str() : nullptr, g_uri_get_port(uri),
                                         g_uri_get_path(uri), g_uri_get_query(uri), g_uri_get_fragment(uri));
    std::optional<std::string> written = webshell::uri_text(normal);
    g_uri_unref(normal);
    g_uri_unref(uri);
    if (!written) {
        return webshell::fail("the URL has no host and a path that begins with \"//\"");
    }
    return *written;
}

}  // namespace

// The whole pass runs twice, and the second result must equal the first. A failure of the first
// pass is returned with its own message.
webshell::Result<std::string> normalize_url(std::string_view url) {
    auto normal = normalize_once(url);
    if (!normal) {
        return normal;
    }
    // GLib writes the decoded host back as it is, so a host such as "%5bx"
    // comes out as "[x", which is another URL or none. What is matched and
    // opened must read back as itself.
    auto again = normalize_once(*normal);
    if (!again || *again != *normal) {
        return webshell::fail("the URL does not read back as itself once normalised");
    }
    return normal;
}

namespace {

struct PatternToken {
    enum class Kind { Literal, AnyText, HostText };
    Kind kind;
    char literal = 0;
};

// A "*" followed by more of the host in the pattern ("https://*.example.test/")
// stands for host text only; it must not reach past the end of the host into
// the path, query or fragment. A "*" that ends the authority stands for any text.
std::vector<PatternToken> tokenize(std::string_view pattern) {
    size_t authority_begin = pattern.find("://");
    size_t authority_end = std::string_view::npos;
    if (authority_begin != std::string_view::npos) {
        authority_begin += 3;
        authority_end = pattern.find_first_of("/?#", authority_begin);
        if (authority_end == std::string_view::npos) {
            authority_end = pattern.size();
        }
    }
    std::vector<PatternToken> tokens;
    for (size_t i = 0; i < pattern.size();) {
        if (pattern[i] != '*') {
            tokens.push_back({PatternToken::Kind::Literal, pattern[i]});
            ++i;
            continue;
        }
        // A run of stars becomes one token, which makes "**" the same as "*".
        size_t end = pattern.find_first_not_of('*', i);
        if (end == std::string_view::npos) {
            end = pattern.size();
        }
        bool in_host = authority_end != std::string_view::npos && i >= authority_begin && end < authority_end;
        tokens.push_back({in_host ? PatternToken::Kind::HostText : PatternToken::Kind::AnyText});
        i = end;
    }
    return tokens;
}

bool ends_host(char c) { return c == '/' || c == '?' || c == '#' || c == '@' || c == ':'; }

}  // namespace

// Follows all possible matches at once, so no backtracking is needed and the work grows with
// tokens times text length. For "a*c" on "abc" reach goes from 1000 to 0100 after "a", 0111 after
// "*" and 0001 after "c". The last cell is set, so the text matches.
bool url_pattern_matches(std::string_view pattern, std::string_view text) {
    // reach[j]: the tokens so far can match the first j characters of the text.
    std::string reach(text.size() + 1, '\0');
    reach.front() = 1;
    std::string next(text.size() + 1, '\0');
    for (const PatternToken& token : tokenize(pattern)) {
        switch (token.kind) {
        case PatternToken::Kind::Literal:
            // A literal uses up one character, so the empty prefix can no longer be reached.
            next[0] = 0;
            for (size_t j = 0; j < text.size(); ++j) {
                next[j + 1] = reach[j] != 0 && text[j] == token.literal ? 1 : 0;
            }
            break;
        case PatternToken::Kind::AnyText:
            next[0] = reach[0];
            for (size_t j = 1; j <= text.size(); ++j) {
                next[j] = (reach[j] != 0 || next[j - 1] != 0) ? 1 : 0;
            }
            break;
        case PatternToken::Kind::HostText:
            next[0] = reach[0];
            for (size_t j = 1; j <= text.size(); ++j) {
                next[j] = (reach[j] != 0 || (next[j - 1] != 0 && !ends_host(text[j - 1]))) ? 1 : 0;
            }
            break;
        }
        // The old row needs no clearing, because each kind of token writes every cell of next.
        reach.swap(next);
    }
    return reach[text.size()] != 0;
}

}  // namespace tarnwick_desktop_lib::capabilities
