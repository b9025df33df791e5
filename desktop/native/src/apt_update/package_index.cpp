/*
 * Turns an update endpoint into the address of a Debian package index, and the body of that index
 * into the highest version listed for our package. The body is decoded to text by its Content-Type
 * charset before the line scan reads it, and parsing and comparing versions is left to the
 * deb_version functions. Nothing here touches the network or keeps state; an address or version
 * that cannot be had comes back as nothing.
 */
#include "apt_update/package_index.h"

#include <algorithm>
#include <cctype>

#include "apt_update/deb_install.h"
#include "apt_update/deb_version.h"
#include "updater/updater_settings.h"

namespace tarnwick_desktop_lib::apt_update {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Lowercasing first makes the parameter name and its value case-insensitive. In `Text/Plain;
// Charset="ISO-8859-1"; x=1` the text after the eight characters of "charset=" is cut at the
// semicolon and loses its quotes, which gives iso-8859-1.
std::optional<std::string> charset_of(std::string_view content_type) {
    std::string type = lower(content_type);
    auto at = type.find("charset=");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    std::string value = type.substr(at + 8);
    value = value.substr(0, value.find(';'));
    value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    return std::string(trim_whitespace(value));
}

// A byte from 0x80 up is its own code point and becomes two UTF-8 bytes: 0xE9 gives 0xC0 | 3 =
// 0xC3, then 0x80 | 0x29 = 0xA9.
std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> package_index_url(std::string_view endpoint_template) {
    auto origin = webshell::updater::https_origin(endpoint_template);
    if (!origin) {
        return std::nullopt;
    }
    return *origin + kPackageIndexPath;
}

std::string decode_index_body(std::string_view body, std::optional<std::string_view> content_type) {
    auto charset = content_type ? charset_of(*content_type) : std::nullopt;
    if (charset && (*charset == "iso-8859-1" || *charset == "latin1" || *charset == "windows-1252")) {
        return latin1_to_utf8(body);
    }
    // UTF-8 and its ASCII subset; the keys this reads are ASCII in any charset.
    return std::string(body);
}

std::optional<std::string> best_listed_version(std::string_view index_text) {
    constexpr std::string_view kPackage = "Package:";
    constexpr std::string_view kVersion = "Version:";
    bool in_stanza = false;
    std::optional<std::string> best;
    while (!index_text.empty()) {
        size_t end = index_text.find('\n');
        std::string_view line = index_text.substr(0, end);
        // A last line without a newline is still read; the empty view then ends the loop.
        index_text = end == std::string_view::npos ? std::string_view() : index_text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Both keywords are eight characters long, so a shorter line can hold neither.
        if (line.size() < 8) {
            continue;
        }
        if (line.starts_with(kPackage)) {
            // The whole name must match, so a package whose name merely begins with ours stays
            // out.
            in_stanza = trim_whitespace(line.substr(kPackage.size())) == kPackageName;
        } else if (in_stanza && line.starts_with(kVersion)) {
            std::string candidate(trim_whitespace(line.substr(kVersion.size())));
            // A version that does not parse is no candidate: kept as the best it
            // could never be replaced, and a valid newer one would hide behind it.
            if (!parse_deb_version(candidate)) {
                continue;
            }
            // Only a strictly newer version replaces the best, so among equal ones the first
            // listed stays.
            if (!best || deb_version_newer(candidate, *best)) {
                best = std::move(candidate);
            }
        }
    }
    return best;
}

}  // namespace tarnwick_desktop_lib::apt_update
