/*
 * Looks for the marker in a line of backend output, splits the text from there into words at
 * whitespace, and reads the fifth word as a 16-bit port. Characters that are not numeric are cut
 * from both ends of that word first, so surrounding punctuation does no harm. Whitespace and
 * numeric characters are judged by Unicode code point, but the final parse takes ASCII digits
 * only. Each failing step ends in an empty result.
 */
#include "sidecar/port_line.h"

#include <glib.h>

#include <string>
#include <vector>

namespace tarnwick_desktop_lib::sidecar {

namespace {

// The marker is itself four words, so index 4 is the first word after it. A marker with another
// word count needs another value here.
constexpr size_t kWordsBeforePort = 4;

// The Unicode White_Space property.
bool is_unicode_whitespace(gunichar c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Unicode numeric: decimal digits, letter numbers and other numbers.
bool is_unicode_numeric(gunichar c) {
    GUnicodeType type = g_unichar_type(c);
    return type == G_UNICODE_DECIMAL_NUMBER || type == G_UNICODE_LETTER_NUMBER || type == G_UNICODE_OTHER_NUMBER;
}

// Offset and length count bytes within the decoded view, so a code point can be mapped back to a
// substring.
struct CodePoint {
    gunichar value;
    size_t offset;
    size_t length;
};

// The line is valid UTF-8 (decoded before); anything else yields no code points.
std::vector<CodePoint> decode(std::string_view text) {
    std::vector<CodePoint> points;
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return points;
    }
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const char* at = begin; at < end;) {
        const char* next = g_utf8_next_char(at);
        points.push_back(CodePoint{g_utf8_get_char(at), static_cast<size_t>(at - begin), static_cast<size_t>(next - at)});
        at = next;
    }
    return points;
}

std::optional<uint16_t> parse_u16(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint32_t>(c - '0');
        // Testing after each digit keeps the sum from overflowing: the largest value reached is
        // 65535 * 10 + 9.
        if (value > 65535) {
            return std::nullopt;
        }
    }
    return static_cast<uint16_t>(value);
}

}  // namespace

std::optional<uint16_t> port_from_line(std::string_view line) {
    size_t marker = line.find(kPortMarker);
    if (marker == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = line.substr(marker);
    std::vector<CodePoint> points = decode(rest);

    // Words split at runs of whitespace; the fifth one holds the port.
    std::vector<std::string_view> words;
    std::optional<size_t> word_start;
    for (const CodePoint& point : points) {
        if (is_unicode_whitespace(point.value)) {
            if (word_start) {
                words.push_back(rest.substr(*word_start, point.offset - *word_start));
                word_start.reset();
            }
        } else if (!word_start) {
            word_start = point.offset;
        }
    }
    // No whitespace closes a word at the end of the line, so it is added here; often that is the
    // port.
    if (word_start) {
        words.push_back(rest.substr(*word_start));
    }
    // "Running FastAPI on port8765" gives four words only and stops here.
    if (words.size() <= kWordsBeforePort) {
        return std::nullopt;
    }
    std::string_view word = words[kWordsBeforePort];

    std::vector<CodePoint> chars = decode(word);
    size_t first = 0;
    size_t last = chars.size();
    while (first < last && !is_unicode_numeric(chars[first].value)) {
        ++first;
    }
    while (last > first && !is_unicode_numeric(chars[last - 1].value)) {
        --last;
    }
    if (first == last) {
        return std::nullopt;
    }
    std::string_view trimmed =
        word.substr(chars[first].offset, chars[last - 1].offset + chars[last - 1].length - chars[first].offset);
    if (trimmed == "+" || trimmed == "-") {
        return std::nullopt;
    }
    return parse_u16(trimmed);
}

}  // namespace tarnwick_desktop_lib::sidecar
