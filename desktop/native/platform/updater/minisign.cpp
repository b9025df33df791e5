/*
 * Parses minisign public keys and signatures from text and checks content against them with
 * OpenSSL. The parse functions turn text into fixed-size fields, and both verify functions take
 * the results through the same gates in order: equal key ids, the Ed25519 signature over the
 * content or its BLAKE2b-512 digest, then the global signature over signature plus trusted
 * comment. The first gate that fails ends the check with its own error. Parsing tests only the
 * layout, so a parsed signature and its trusted comment prove nothing until a verify function has
 * returned ok.
 */
#include "updater/minisign.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "updater/base64.h"

namespace webshell::updater {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// The returned views point into the caller's text, which must outlive them. Blank lines at the end
// are dropped but inner ones are kept, because callers address lines by index: "a\n\nb\n\n" gives
// "a", "" and "b".
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        // Without a further newline, end is npos and the rest of the text was the last line.
        // Leaving here matters, since npos + 1 wraps to 0 and the loop would remove nothing and
        // never finish.
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::unexpected<Error> malformed_key(std::string_view detail) {
    return fail("The updater public key (pubkey) is not a valid minisign public key: " + std::string(detail));
}

std::unexpected<Error> malformed_signature(std::string_view detail) {
    return fail("The update's minisign signature is malformed: " + std::string(detail));
}

// These deleters let unique_ptr release the OpenSSL objects on each early return below.
struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// A setup failure in OpenSSL and a wrong signature both come back as false, so callers refuse the
// content in either case but cannot tell the two apart.
bool ed25519_verify(const std::array<uint8_t, 32>& key, std::span<const uint8_t, 64> signature,
                    std::span<const uint8_t> message) {
    std::unique_ptr<EVP_PKEY, PkeyDeleter> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    // The digest type stays null because Ed25519 does its own hashing and OpenSSL rejects an
    // explicit digest for it. It also supports only the one-shot EVP_DigestVerify, which is why
    // the message must be in memory as a whole.
    if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        return false;
    }
    // Compare with 1 exactly: OpenSSL reports other failures with values that may be negative, and
    // those would count as true in a plain boolean test.
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

// Comparing ids first turns a wrong key into a message naming both ids instead of a bare mismatch.
// Equal ids prove nothing by themselves; the Ed25519 checks that follow do.
Status check_key_id(const MinisignPublicKey& key, const MinisignSignature& signature) {
    if (signature.key_id != key.key_id) {
        return fail("The update's minisign signature was made with key " + key_id_hex(signature.key_id) +
                    ", not with the configured public key " + key_id_hex(key.key_id));
    }
    return ok();
}

Status check_global(const MinisignPublicKey& key, const MinisignSignature& signature) {
    // The global signature covers the 64 raw signature bytes directly followed by the comment text
    // without its prefix, so a 20-byte comment makes 84 signed bytes. Another order or an added
    // separator would make valid signatures fail.
    std::vector<uint8_t> signed_part(signature.signature.begin(), signature.signature.end());
    signed_part.insert(signed_part.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (!ed25519_verify(key.key, signature.global_signature, signed_part)) {
        return fail(kTrustedCommentText);
    }
    return ok();
}

// BLAKE2b-512 of a whole file, read in pieces.
Result<std::array<uint8_t, 64>> blake2b512_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return fail("The downloaded update could not be read for its signature check: " + file.string());
    }
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1) {
        return fail("The update's minisign signature could not be checked: BLAKE2b-512 is unavailable");
    }
    std::vector<char> buffer(1 << 16);
    // The last read usually comes up short and puts the stream in a failed state, yet gcount still
    // tells how much arrived, so that piece is hashed before the loop condition is tested again. A
    // file of 100000 bytes is hashed as 65536 and then 34464 bytes.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        std::streamsize got = in.gcount();
        if (got > 0 && EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(got)) != 1) {
            return fail("The update's minisign signature could not be checked: hashing failed");
        }
    }
    // Reaching the end of the file sets the eof and fail bits as well, so only bad() tells a real
    // read error from a normal finish.
    if (in.bad()) {
        return fail("The downloaded update could not be read for its signature check: " + file.string());
    }
    std::array<uint8_t, 64> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != digest.size()) {
        return fail("The update's minisign signature could not be checked: hashing failed");
    }
    return digest;
}

Result<std::array<uint8_t, 64>> blake2b512(std::span<const uint8_t> message) {
    std::array<uint8_t, 64> digest{};
    unsigned int length = 0;
    if (EVP_Digest(message.data(), message.size(), digest.data(), &length, EVP_blake2b512(), nullptr) != 1 ||
        length != digest.size()) {
        return fail("The update's minisign signature could not be checked: hashing failed");
    }
    return digest;
}

}  // namespace

// As minisign prints it: the little-endian number in upper-case hex, without
// leading zeros.
std::string key_id_hex(const KeyId& id) {
    std::string text;
    char piece[3];
    // The id is stored with its lowest byte first, so the walk runs from the last byte to the
    // first. Bytes 34 12 followed by six zero bytes give "0000000000001234", which is returned as
    // "1234". The decrement inside the condition lets the unsigned index stop at 0 without
    // wrapping.
    for (size_t i = id.size(); i-- > 0;) {
        std::snprintf(piece, sizeof piece, "%02X", id[i]);
        text += piece;
    }
    const size_t first = text.find_first_not_of('0');
    return first == std::string::npos ? "0" : text.substr(first);
}

Result<MinisignPublicKey> parse_public_key(std::string_view text) {
    auto lines = split_lines(trim(text));
    std::string_view key_line;
    if (lines.size() == 2 && lines[0].starts_with(kUntrustedPrefix)) {
        key_line = lines[1];
    } else if (lines.size() == 1) {
        key_line = lines[0];
    } else {
        return malformed_key("expected a comment line and a key line");
    }
    auto bytes = base64_decode(trim(key_line));
    // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key. The size has to be
    // settled before the indexing and the fixed-length copies below, which do no bounds checks.
    if (!bytes || bytes->size() != 42) {
        return malformed_key("the key line is not 42 bytes of Base64");
    }
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
        return malformed_key("the key is not an Ed25519 key");
    }
    MinisignPublicKey key;
    std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
    std::copy_n(bytes->begin() + 10, 32, key.key.begin());
    return key;
}

// Two layers of Base64 are undone here: the outer one wraps the whole key file, and
// parse_public_key decodes the key line inside it. The view into the decoded bytes is valid only
// during that call, which copies what it keeps into arrays.
Result<MinisignPublicKey> parse_public_key_setting(std::string_view base64_of_file) {
    auto file = base64_decode(trim(base64_of_file));
    if (!file) {
        return malformed_key("the setting is not Base64 text");
    }
    return parse_public_key(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
}

Result<MinisignSignature> parse_signature(std::string_view text) {
    text = trim(text);
    // Declared outside the branch because text, and later the line views, point into it until the
    // function returns.
    std::string decoded;
    // The prefix contains a space and a colon, which Base64 text does not use, so it reliably
    // separates a plain signature file from an encoded one.
    if (!text.starts_with(kUntrustedPrefix)) {
        auto bytes = base64_decode(text);
        if (!bytes) {
            return malformed_signature("it is neither a signature file nor Base64 of one");
        }
        decoded.assign(bytes->begin(), bytes->end());
        text = decoded;
    }
    auto lines = split_lines(text);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
        return malformed_signature("expected four lines with an untrusted and a trusted comment");
    }
    auto main_part = base64_decode(trim(lines[1]));
    // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
    if (!main_part || main_part->size() != 74) {
        return malformed_signature("the signature line is not 74 bytes of Base64");
    }
    MinisignSignature signature;
    // The second letter selects what was signed: 'D' the BLAKE2b-512 digest, 'd' the content
    // itself. The verify functions branch on this flag, so an unknown pair is refused rather than
    // given a default.
    if ((*main_part)[0] == 'E' && (*main_part)[1] == 'D') {
        signature.prehashed = true;
    } else if ((*main_part)[0] == 'E' && (*main_part)[1] == 'd') {
        signature.prehashed = false;
    } else {
        return malformed_signature("unknown signature algorithm");
    }
    std::copy_n(main_part->begin() + 2, 8, signature.key_id.begin());
    std::copy_n(main_part->begin() + 10, 64, signature.signature.begin());
    // Kept exactly as written, without trimming, because check_global feeds these bytes to the
    // global signature and a lost space would break it.
    signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
    auto global = base64_decode(trim(lines[3]));
    if (!global || global->size() != 64) {
        return malformed_signature("the global signature is not 64 bytes of Base64");
    }
    std::copy_n(global->begin(), 64, signature.global_signature.begin());
    return signature;
}

Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::span<const uint8_t> message) {
    if (auto matched = check_key_id(key, signature); !matched) {
        return matched;
    }
    bool valid = false;
    if (signature.prehashed) {
        auto digest = blake2b512(message);
        if (!digest) {
            return std::unexpected(digest.error());
        }
        // In the prehashed form the 64 digest bytes are themselves the message that Ed25519
        // checks.
        valid = ed25519_verify(key.key, signature.signature, *digest);
    } else {
        valid = ed25519_verify(key.key, signature.signature, message);
    }
    if (!valid) {
        return fail(kSignatureMismatchText);
    }
    return check_global(key, signature);
}

// Same gates as verify_minisign, but a prehashed signature needs only a 64 KiB buffer whatever the
// file size, while the legacy form loads the whole file into memory.
Status verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                            const std::filesystem::path& file) {
    if (auto matched = check_key_id(key, signature); !matched) {
        return matched;
    }
    bool valid = false;
    if (signature.prehashed) {
        auto digest = blake2b512_file(file);
        if (!digest) {
            return std::unexpected(digest.error());
        }
        valid = ed25519_verify(key.key, signature.signature, *digest);
    } else {
        // The legacy form signs the file itself, which Ed25519 needs whole.
        std::ifstream in(file, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being read as a function
        // declaration.
        std::vector<uint8_t> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) {
            return fail("The downloaded update could not be read for its signature check: " + file.string());
        }
        valid = ed25519_verify(key.key, signature.signature, content);
    }
    if (!valid) {
        return fail(kSignatureMismatchText);
    }
    return check_global(key, signature);
}

}  // namespace webshell::updater
