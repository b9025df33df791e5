/*
 * Decodes UTF-8 one sequence at a time for validation and trimming, and counts code points from
 * lead bytes alone. Validation and both trimming loops share decode_front, which reports the
 * sequence's length so that they can step over it whole. Trimming and counting don't report
 * malformed input, so validation has to come first.
 */
#include "app_lock/utf8_text.h"

#include <cstdint>
#include <optional>

namespace tarnwick_desktop_lib::app_lock {
namespace {

struct Decoded {
    char32_t code_point;
    size_t length;
};

// Decodes the sequence at the start of bytes, or nothing when it is malformed.
std::optional<Decoded> decode_front(std::string_view bytes) {
    if (bytes.empty()) {
        return std::nullopt;
    }
    const auto lead = static_cast<uint8_t>(bytes[0]);
    size_t length = 0;
    char32_t value = 0;
    // The smallest code point that needs this many bytes; a lower result means an overlong form.
    char32_t minimum = 0;
    if (lead < 0x80) {
        return Decoded{lead, 1};
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // A sequence cut off by the end of the text is malformed, and this check keeps the loop below
    // within bounds.
    if (bytes.size() < length) {
        return std::nullopt;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(bytes[i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    // C0 AF decodes to 0x2F, below the two-byte minimum of 0x80, and is refused here.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    return Decoded{value, length};
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Start offset of the last sequence of a valid UTF-8 text.
size_t last_sequence_start(std::string_view text) {
    // The text must not be empty, or this subtraction wraps around; the trimming loop checks that
    // first.
    size_t start = text.size() - 1;
    while (start > 0 && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    return start;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        auto decoded = decode_front(bytes);
        if (!decoded) {
            return false;
        }
        bytes.remove_prefix(decoded->length);
    }
    return true;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    while (!text.empty()) {
        auto decoded = decode_front(text);
        if (!decoded || !is_white_space(decoded->code_point)) {
            break;
        }
        text.remove_prefix(decoded->length);
    }
    while (!text.empty()) {
        const size_t start = last_sequence_start(text);
        auto decoded = decode_front(text.substr(start));
        if (!decoded || !is_white_space(decoded->code_point)) {
            break;
        }
        // Drops the whole last sequence, so a trailing U+3000 loses its three bytes together and
        // no partial character remains.
        text.remove_suffix(text.size() - start);
    }
    return text;
}

size_t count_code_points(std::string_view text) {
    size_t count = 0;
    for (char c : text) {
        // Bytes of the form 10xxxxxx continue a character; every other byte starts one, so valid
        // text counts correctly without decoding.
        if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

}  // namespace tarnwick_desktop_lib::app_lock
