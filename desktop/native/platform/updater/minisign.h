#pragma once
// minisign signatures checked with OpenSSL's Ed25519: the prehashed form "ED"
// (Ed25519 over the BLAKE2b-512 of the file, minisign's default) and the
// legacy form "Ed" (Ed25519 over the file itself). The key id must match and
// the trusted comment's global signature must hold.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"

namespace webshell::updater {

using KeyId = std::array<uint8_t, 8>;

struct MinisignPublicKey {
    KeyId key_id{};
    std::array<uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = true;  // "ED"; false for the legacy "Ed"
    KeyId key_id{};
    std::array<uint8_t, 64> signature{};
    std::string trusted_comment;  // the text after "trusted comment: "
    std::array<uint8_t, 64> global_signature{};
};

// The key id as minisign prints it (upper-case hex of the little-endian number).
std::string key_id_hex(const KeyId& id);

// A public key file's text ("untrusted comment: ..." line, key line) or the bare key line.
Result<MinisignPublicKey> parse_public_key(std::string_view text);
// The configured form: the whole public key file Base64-encoded into one text.
Result<MinisignPublicKey> parse_public_key_setting(std::string_view base64_of_file);

// A signature file's text, or the same text Base64-encoded as a whole.
Result<MinisignSignature> parse_signature(std::string_view text);

Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::span<const uint8_t> message);
Status verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                            const std::filesystem::path& file);

// The texts of the failures, which the front-end recognises by "signature".
inline constexpr const char* kSignatureMismatchText = "The update's minisign signature does not match the downloaded file";
inline constexpr const char* kTrustedCommentText =
    "The update's minisign signature is invalid: the trusted comment does not match its global signature";

}  // namespace webshell::updater
