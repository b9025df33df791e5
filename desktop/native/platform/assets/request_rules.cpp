/*
 * Turns a request path into an embedded file, and a configured policy into one that admits known
 * hashes. A path is normalised to a key, the key is expanded to candidates, and each candidate
 * must belong to the requesting origin before the provider is asked for it. The origin check runs
 * per candidate, not once per request, because the candidates of one key can fall on both sides of
 * the "/reports" boundary. Policy text is split into directives, extended and joined again,
 * independently of the lookup.
 */
#include "assets/request_rules.h"

#include <algorithm>
#include <array>
#include <utility>

namespace webshell::assets {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A malformed escape stays as written.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so "%4" at the end is copied as written. "%41"
        // gives 4 * 16 + 1 = 65, the letter "A". Decoded output is not scanned again: "%2541"
        // becomes "%41".
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool same_name(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::string_view directive_name(std::string_view directive) {
    // With neither separator present both finds return npos, and substr then yields the whole
    // directive.
    return directive.substr(0, std::min(directive.find(' '), directive.find('\t')));
}

struct MimeEntry {
    std::string_view extension;
    std::string_view type;
};

constexpr std::array<MimeEntry, 24> kMimeTypes{{
    {".html", "text/html"},
    {".htm", "text/html"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".txt", "text/plain"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".gif", "image/gif"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".webp", "image/webp"},
    {".avif", "image/avif"},
    {".ico", "image/x-icon"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".wasm", "application/wasm"},
    {".xml", "application/xml"},
    {".webmanifest", "application/manifest+json"},
    {".pdf", "application/pdf"},
}};

}  // namespace

std::string lookup_key_for_request(std::string_view request_path) {
    // This slash goes before decoding and the leading one after it, so an escaped slash at the end
    // survives: "/docs/" gives "/docs", but "/docs%2F" gives "/docs/". A bare "/" ends up empty
    // and becomes "/index.html".
    if (request_path.ends_with('/')) {
        request_path.remove_suffix(1);
    }
    std::string decoded = percent_decode(request_path);
    std::string_view path = decoded;
    if (path.starts_with('/')) {
        path.remove_prefix(1);
    }
    if (path.empty()) {
        path = "index.html";
    }
    return "/" + std::string(path);
}

std::array<std::string, 4> lookup_candidates(const std::string& key) {
    // The last candidate carries its leading "/": the table matches exactly,
    // and "index.html" without it is never a key.
    return {key, key + ".html", key + "/index.html", std::string(kStartPage)};
}

std::optional<AssetOrigin> origin_for_host(std::string_view host) {
    // The comparison is exact: a different letter case or an appended port matches neither origin.
    if (host == "localhost") {
        return AssetOrigin::Main;
    }
    if (host == "reports") {
        return AssetOrigin::ReportApp;
    }
    return std::nullopt;
}

bool is_report_app_key(std::string_view key) {
    // The character after the prefix must be "/", so "/reports.html" and "/reportsx" belong to the
    // main application. Indexing it is in range because the first test has already taken the key
    // of equal length.
    return key == kReportAppPath || (key.starts_with(kReportAppPath) && key[kReportAppPath.size()] == '/');
}

std::optional<ServedAsset> resolve_request(const AssetProvider& assets, std::string_view request_path,
                                           AssetOrigin origin) {
    std::string key = lookup_key_for_request(request_path);
    // The report origin's root is the report app's home.
    if (origin == AssetOrigin::ReportApp && key == kStartPage) {
        key = std::string(kReportAppPath) + "/index.html";
    }
    for (std::string& candidate : lookup_candidates(key)) {
        // For the main origin, "/reports/a" loses its first three candidates here and ends at the
        // start page. For the report origin the start page itself is dropped, which is why an
        // unknown path there finds nothing.
        if (is_report_app_key(candidate) != (origin == AssetOrigin::ReportApp)) {
            continue;
        }
        // A file that is present but does not decode counts as no answer too, and the next
        // candidate is tried.
        if (auto bytes = assets.get_embedded_asset(candidate)) {
            return ServedAsset{std::move(candidate), std::move(*bytes)};
        }
    }
    return std::nullopt;
}

std::string_view mime_type_for(std::string_view asset_path) {
    // Without a "/" rfind returns npos, and adding 1 wraps to 0, so the whole path is the name.
    std::string_view name = asset_path.substr(asset_path.rfind('/') + 1);
    for (const MimeEntry& entry : kMimeTypes) {
        // The name must be longer than the extension, so a file called just ".html" gets the
        // default type. Each extension includes its dot, so ".js" cannot match "a.mjs" and the
        // table's order does not matter. Case counts: "A.PNG" gets the default as well.
        if (name.size() > entry.extension.size() && ends_with(name, entry.extension)) {
            return entry.type;
        }
    }
    return "application/octet-stream";
}

// Every page the engine shows as HTML gets the page policy.
bool is_html_page(std::string_view asset_path) { return mime_type_for(asset_path) == "text/html"; }

std::string policy_with_hashes(std::string_view policy, const CspHashSequence& hashes) {
    std::vector<std::string> directives;
    // After the last directive end equals the size, and start = end + 1 ends the loop. Empty
    // pieces are dropped, so "a; ;b" is rebuilt as "a; b".
    for (size_t start = 0; start <= policy.size();) {
        size_t end = policy.find(';', start);
        if (end == std::string_view::npos) {
            end = policy.size();
        }
        std::string_view directive = trim(policy.substr(start, end - start));
        if (!directive.empty()) {
            directives.emplace_back(directive);
        }
        start = end + 1;
    }
    auto add_sources = [&](std::string_view name, CspHashKind kind) {
        std::string sources;
        for (const CspHashEntry& entry : hashes) {
            if (entry.kind == kind) {
                sources += ' ';
                sources += entry.source;
            }
        }
        // With no hash of this kind the directive is neither extended nor created, so the policy's
        // existing rule stays in force.
        if (sources.empty()) {
            return;
        }
        // Takes the first directive of that name, which is also the one a browser honours when a
        // name is repeated.
        auto found = std::ranges::find_if(directives, [&](const std::string& d) { return same_name(directive_name(d), name); });
        if (found != directives.end()) {
            *found += sources;
            return;
        }
        auto fallback = std::ranges::find_if(
            directives, [](const std::string& d) { return same_name(directive_name(d), "default-src"); });
        std::string created(name);
        if (fallback != directives.end()) {
            // Copies all that follows the name, including the separating space. From "default-src
            // 'self'" and one script hash H comes "script-src 'self' H"; default-src itself is
            // left unchanged.
            created += fallback->substr(directive_name(*fallback).size());
        }
        directives.push_back(created + sources);
    };
    add_sources("script-src", CspHashKind::Script);
    add_sources("style-src", CspHashKind::Style);
    std::string out;
    for (const std::string& directive : directives) {
        if (!out.empty()) {
            out += "; ";
        }
        out += directive;
    }
    return out;
}

}  // namespace webshell::assets
