/*
 * Scans HTML text for the inline scripts and normalises their line ends, so that their hashes can
 * match what the web view computes. The scan is a single forward pass that jumps from one "<" to
 * the next and steps over comments, raw-text elements and script bodies as whole units. Tag names
 * go through one shared matcher, and start tags through a small attribute reader that reports
 * where the tag ends and whether it has a src. The results are views into the caller's HTML, which
 * must outlive them.
 */
#include "assets/inline_scripts.h"

#include <algorithm>
#include <array>

namespace webshell::assets {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Only the text is lowered, so name must be given in lower case. The character after the name must
// end it: "<SCRIPT>" matches "script", "<scripts>" does not. The end of the text also counts as an
// end.
bool starts_with_name(std::string_view text, size_t at, std::string_view name) {
    if (at + name.size() > text.size()) {
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        if (lower(text[at + i]) != name[i]) {
            return false;
        }
    }
    size_t after = at + name.size();
    return after == text.size() || is_space(text[after]) || text[after] == '>' || text[after] == '/';
}

// Finds "</name" (ended by a space, "/" or ">") at or after from.
size_t find_end_tag(std::string_view html, size_t from, std::string_view name) {
    for (size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 2)) {
        if (starts_with_name(html, at + 2, name)) {
            return at;
        }
    }
    return std::string_view::npos;
}

struct StartTag {
    // Stays npos when the text runs out before the tag closes; callers must check it before using
    // it as an offset.
    size_t end = std::string_view::npos;  // just past ">"
    bool has_src = false;
};

// Reads the attributes of a start tag whose name ends at `at`.
StartTag read_start_tag(std::string_view html, size_t at) {
    StartTag tag;
    size_t i = at;
    // Each pass consumes at least one character, even for a stray "=" with an empty name, so the
    // loop ends on malformed tags too.
    while (i < html.size()) {
        char c = html[i];
        if (is_space(c) || c == '/') {
            ++i;
            continue;
        }
        if (c == '>') {
            tag.end = i + 1;
            return tag;
        }
        size_t name_start = i;
        while (i < html.size() && !is_space(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/') {
            ++i;
        }
        std::string name(html.substr(name_start, i - name_start));
        std::ranges::transform(name, name.begin(), lower);
        // The whole name is compared, so "data-src" does not count as src.
        if (name == "src") {
            tag.has_src = true;
        }
        while (i < html.size() && is_space(html[i])) {
            ++i;
        }
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && is_space(html[i])) {
                ++i;
            }
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                // Jumping to the matching quote keeps a ">" inside a value from ending the tag, as
                // in data-x="a>b". Without a closing quote the rest of the text is consumed and
                // end stays npos.
                size_t close = html.find(html[i], i + 1);
                i = close == std::string_view::npos ? html.size() : close + 1;
            } else {
                // A "/" does not end an unquoted value, so src=/a/b.js is read as one value.
                while (i < html.size() && !is_space(html[i]) && html[i] != '>') {
                    ++i;
                }
            }
        }
    }
    return tag;
}

constexpr std::array<std::string_view, 8> kRawTextElements{"style",    "title",    "textarea", "xmp",
                                                           "iframe",   "noembed",  "noframes", "plaintext"};

}  // namespace

std::vector<std::string_view> inline_scripts(std::string_view html) {
    std::vector<std::string_view> scripts;
    size_t i = 0;
    while ((i = html.find('<', i)) != std::string_view::npos) {
        if (html.substr(i, 4) == "<!--") {
            size_t close = html.find("-->", i + 4);
            if (close == std::string_view::npos) {
                break;
            }
            i = close + 3;
            continue;
        }
        if (starts_with_name(html, i + 1, "script")) {
            // The 1 steps over "<" and the 6 over "script", so reading starts at the first
            // character after the name.
            StartTag tag = read_start_tag(html, i + 1 + 6);
            // An unfinished tag, or below a missing end tag, stops the scan; the scripts found
            // before it are still returned.
            if (tag.end == std::string_view::npos) {
                break;
            }
            size_t close = find_end_tag(html, tag.end, "script");
            if (close == std::string_view::npos) {
                break;
            }
            if (!tag.has_src) {
                scripts.push_back(html.substr(tag.end, close - tag.end));
            }
            // Resumes just past the "</" so the end tag is not examined again. For
            // "<script>a</script>", tag.end is 8, close is 9, the text is "a" and the scan goes on
            // at 11.
            i = close + 2;
            continue;
        }
        bool skipped = false;
        for (std::string_view element : kRawTextElements) {
            if (starts_with_name(html, i + 1, element)) {
                StartTag tag = read_start_tag(html, i + 1 + element.size());
                size_t close = tag.end == std::string_view::npos ? std::string_view::npos
                                                                 : find_end_tag(html, tag.end, element);
                // Without an end tag the rest of the page is this element's text, so moving to the
                // end finishes the scan.
                i = close == std::string_view::npos ? html.size() : close + 2;
                skipped = true;
                break;
            }
        }
        if (!skipped) {
            ++i;
        }
    }
    return scripts;
}

std::string script_text_as_parsed(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            text.push_back('\n');
            if (i + 1 < raw.size() && raw[i + 1] == '\n') {
                // Skips the LF of a CR LF pair, so the pair yields one LF: "a\r\nb\rc" becomes
                // "a\nb\nc".
                ++i;
            }
            continue;
        }
        text.push_back(raw[i]);
    }
    return text;
}

}  // namespace webshell::assets
