/*
 * Reads and writes PHC strings and the unpadded Base64 they carry. Parsing splits the text at each
 * dollar sign, then walks the fields in their fixed order, using the shape of a field to decide
 * which optional part it is. Salt and hash are decoded only to prove them well formed and are kept
 * as text. Formatting joins the parts again without checking them, so its caller must supply valid
 * ones.
 */
#include "app_lock/phc_string.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace tarnwick_desktop_lib::app_lock {
namespace {

constexpr std::string_view kB64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kMaxIdentifierLength = 32;
constexpr size_t kMaxParamValueLength = 64;
// Far above any real salt or hash; keeps a hostile file from making us decode megabytes.
constexpr size_t kMaxB64FieldLength = 256;

// The position in the alphabet is the 6-bit value: 'A' is 0, 'a' is 26, '/' is 63. The padding
// sign '=' isn't in it and gives -1.
int b64_value(char c) {
    auto at = kB64Alphabet.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

bool is_identifier(std::string_view text) {
    return !text.empty() && text.size() <= kMaxIdentifierLength && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

bool is_param_value(std::string_view text) {
    return !text.empty() && text.size() <= kMaxParamValueLength && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
               c == '+' || c == '.' || c == '-';
    });
}

// Accepts one spelling per number: "0" and "19" pass, while "019", "+19" and "19x" don't. A value
// above 4294967295 is reported by from_chars as out of range and also gives nothing.
std::optional<uint32_t> parse_decimal(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Keeps the parameters in the order written. One bad item rejects the whole field.
std::optional<std::vector<PhcParam>> parse_params(std::string_view field) {
    std::vector<PhcParam> params;
    size_t start = 0;
    while (true) {
        size_t comma = field.find(',', start);
        // With no further comma the count is npos, which takes the rest of the field. A trailing
        // comma, as in "m=1,", leaves an empty last item, which fails for lack of an equals sign.
        std::string_view item = field.substr(start, comma == std::string_view::npos ? comma : comma - start);
        size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view name = item.substr(0, equals);
        std::string_view value = item.substr(equals + 1);
        if (!is_identifier(name) || !is_param_value(value)) {
            return std::nullopt;
        }
        // A repeated name is refused, since param() would return only the first value and silently
        // ignore the other.
        if (std::any_of(params.begin(), params.end(), [&](const PhcParam& p) { return p.name == name; })) {
            return std::nullopt;
        }
        params.push_back(PhcParam{std::string(name), std::string(value)});
        if (comma == std::string_view::npos) {
            return params;
        }
        start = comma + 1;
    }
}

bool is_b64_field(std::string_view text) {
    return !text.empty() && text.size() <= kMaxB64FieldLength && b64_decode(text).has_value();
}

// Returns at least one field, even for empty input, so the caller may read the first without a
// size check. Empty fields are kept for the caller to reject. The views point into the caller's
// text.
std::vector<std::string_view> split_fields(std::string_view rest) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        size_t dollar = rest.find('$', start);
        if (dollar == std::string_view::npos) {
            fields.push_back(rest.substr(start));
            return fields;
        }
        fields.push_back(rest.substr(start, dollar - start));
        start = dollar + 1;
    }
}

}  // namespace

// The returned view points into this object's own string, so it must not outlive the object or a
// change to its parameters.
std::optional<std::string_view> PhcString::param(std::string_view name) const {
    for (const auto& p : params) {
        if (p.name == name) {
            return std::string_view(p.value);
        }
    }
    return std::nullopt;
}

std::optional<PhcString> parse_phc_string(std::string_view text) {
    if (text.empty() || text[0] != '$') {
        return std::nullopt;
    }
    auto fields = split_fields(text.substr(1));
    // Five is the full set: identifier, version, parameters, salt and hash. Refusing empty fields
    // also rejects a lone "$", a doubled "$$" and a trailing "$".
    if (fields.size() > 5 || std::any_of(fields.begin(), fields.end(), [](auto f) { return f.empty(); })) {
        return std::nullopt;
    }
    PhcString phc;
    size_t next = 0;
    if (!is_identifier(fields[next])) {
        return std::nullopt;
    }
    phc.algorithm = std::string(fields[next++]);
    // The version test must come before the parameter test, because "v=19" also contains an equals
    // sign and would otherwise be read as a parameter named v.
    if (next < fields.size() && fields[next].starts_with("v=")) {
        phc.version = parse_decimal(fields[next].substr(2));
        if (!phc.version) {
            return std::nullopt;
        }
        ++next;
    }
    // An equals sign can't occur in B64 text, so it tells a parameter field from a salt when the
    // parameters are left out.
    if (next < fields.size() && fields[next].find('=') != std::string_view::npos) {
        auto params = parse_params(fields[next]);
        if (!params) {
            return std::nullopt;
        }
        phc.params = std::move(*params);
        ++next;
    }
    if (next < fields.size()) {
        if (!is_b64_field(fields[next])) {
            return std::nullopt;
        }
        phc.salt = std::string(fields[next++]);
    }
    if (next < fields.size()) {
        if (!is_b64_field(fields[next])) {
            return std::nullopt;
        }
        phc.hash = std::string(fields[next++]);
    }
    // Catches fields that fit no remaining slot. In "$id$QUJD$QUJD$QUJD" the second and third
    // fields become salt and hash, and the fourth is left over.
    if (next != fields.size()) {
        return std::nullopt;
    }
    return phc;
}

std::string format_phc_string(const PhcString& phc) {
    std::string text = "$" + phc.algorithm;
    if (phc.version) {
        text += "$v=" + std::to_string(*phc.version);
    }
    if (!phc.params.empty()) {
        text += "$";
        for (size_t i = 0; i < phc.params.size(); ++i) {
            text += (i == 0 ? "" : ",") + phc.params[i].name + "=" + phc.params[i].value;
        }
    }
    // A hash is written only together with a salt; alone it would take the salt's place and be
    // parsed back as one.
    if (phc.salt) {
        text += "$" + *phc.salt;
        if (phc.hash) {
            text += "$" + *phc.hash;
        }
    }
    return text;
}

std::string b64_encode(std::span<const uint8_t> bytes) {
    std::string text;
    // This is the exact unpadded length, rounded up: 16 bytes give 66 / 3 = 22 characters and 32
    // bytes give 130 / 3 = 43.
    text.reserve((bytes.size() * 4 + 2) / 3);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        text += kB64Alphabet[(group >> 18) & 63];
        text += kB64Alphabet[(group >> 12) & 63];
        text += kB64Alphabet[(group >> 6) & 63];
        text += kB64Alphabet[group & 63];
    }
    const size_t left = bytes.size() - i;
    // One remaining byte needs two characters and two bytes need three. The missing low bits are
    // zero, which b64_decode insists on.
    if (left == 1) {
        uint32_t group = uint32_t{bytes[i]} << 16;
        text += kB64Alphabet[(group >> 18) & 63];
        text += kB64Alphabet[(group >> 12) & 63];
    } else if (left == 2) {
        uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
        text += kB64Alphabet[(group >> 18) & 63];
        text += kB64Alphabet[(group >> 12) & 63];
        text += kB64Alphabet[(group >> 6) & 63];
    }
    return text;
}

// Collects 6 bits per character and emits a byte whenever 8 are ready. "QQ" gives 16 and 16, so
// the byte 0x41 with four zero bits over. "QR" ends in 17, leaves a one among those bits and is
// refused. Empty text decodes to no bytes.
std::optional<std::vector<uint8_t>> b64_decode(std::string_view text) {
    // A single character beyond the groups of four holds only 6 bits, too few for a byte.
    if (text.size() % 4 == 1) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() * 3 / 4);
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int value = b64_value(c);
        if (value < 0) {
            return std::nullopt;
        }
        // Bits already emitted stay in the buffer and eventually shift off the top. Only the low
        // bits counted by the bits variable matter, never more than 12 here.
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    // Leftover bits must be zero, so every byte string has exactly one encoding.
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace tarnwick_desktop_lib::app_lock
