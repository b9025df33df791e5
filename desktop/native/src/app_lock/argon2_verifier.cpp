/*
 * Turns a parsed PHC string into checked Argon2 settings, runs libargon2 with them and compares
 * results. Values from the string are bounded before any hashing, so a stored file cannot choose
 * the amount of work freely. To check a password, take the settings from the string, compute with
 * them, then pass the result and settings.hash to hashes_equal.
 */
#include "app_lock/argon2_verifier.h"

#include <argon2.h>
#include <openssl/crypto.h>

#include <charconv>

namespace tarnwick_desktop_lib::app_lock {
namespace {

// Argon2's own bounds (RFC 9106), narrowed where a stored string could
// otherwise ask for absurd work.
constexpr size_t kMinSaltBytes = 8;
constexpr size_t kMaxSaltBytes = 64;
constexpr size_t kMinHashBytes = 4;
constexpr size_t kMaxHashBytes = 64;
constexpr size_t kMaxKeyIdBytes = 8;
constexpr size_t kMaxDataBytes = 32;

// Accepts plain decimal only: "0" and "19456" pass, while "", "007", "+5" and "12x" do not.
// 4294967296 is refused as out of range instead of wrapping to 0.
std::optional<uint32_t> parse_u32(std::string_view text) {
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

std::optional<Argon2Variant> variant_of(std::string_view algorithm) {
    if (algorithm == "argon2d") {
        return Argon2Variant::D;
    }
    if (algorithm == "argon2i") {
        return Argon2Variant::I;
    }
    if (algorithm == "argon2id") {
        return Argon2Variant::Id;
    }
    return std::nullopt;
}

argon2_type libargon2_type(Argon2Variant variant) {
    switch (variant) {
        case Argon2Variant::D:
            return Argon2_d;
        case Argon2Variant::I:
            return Argon2_i;
        case Argon2Variant::Id:
            return Argon2_id;
    }
    return Argon2_id;
}

}  // namespace

std::optional<Argon2Settings> argon2_settings_from_phc(const PhcString& phc) {
    Argon2Settings settings;
    auto variant = variant_of(phc.algorithm);
    if (!variant) {
        return std::nullopt;
    }
    settings.variant = *variant;
    // A string without a version field is computed as version 19 (0x13). The only other version
    // accepted is 16 (0x10), and the two give different hashes.
    settings.version = phc.version.value_or(ARGON2_VERSION_13);
    if (settings.version != ARGON2_VERSION_10 && settings.version != ARGON2_VERSION_13) {
        return std::nullopt;
    }
    settings.params = Argon2Params{};  // 19456 KiB, 2 passes, 1 lane when absent
    for (const PhcParam& param : phc.params) {
        // Each parameter replaces its own default: "m=65536" alone keeps 2 passes and 1 lane.
        if (param.name == "m" || param.name == "t" || param.name == "p") {
            auto value = parse_u32(param.value);
            if (!value) {
                return std::nullopt;
            }
            uint32_t& target = param.name == "m"   ? settings.params.memory_kib
                               : param.name == "t" ? settings.params.iterations
                                                   : settings.params.lanes;
            target = *value;
        } else if (param.name == "keyid" || param.name == "data") {
            auto bytes = b64_decode(param.value);
            if (!bytes || bytes->size() > (param.name == "keyid" ? kMaxKeyIdBytes : kMaxDataBytes)) {
                return std::nullopt;
            }
            // The key id is checked for form and size and then dropped, as it does not enter the
            // computation. The data bytes do, so they are kept.
            if (param.name == "data") {
                settings.associated_data = std::move(*bytes);
            }
        } else {
            // An unknown parameter is refused and not skipped, since ignoring it could mean
            // computing something other than what the string describes.
            return std::nullopt;
        }
    }
    const Argon2Params& p = settings.params;
    // Checked after the loop because the memory minimum depends on the lanes, which may come later
    // in the string. Four lanes, for example, need at least 32 KiB.
    if (p.lanes < ARGON2_MIN_LANES || p.lanes > kMaxLanes || p.iterations < ARGON2_MIN_TIME ||
        p.iterations > kMaxIterations || p.memory_kib < 8ull * p.lanes || p.memory_kib > kMaxMemoryKib) {
        return std::nullopt;
    }
    // Must come before the decoding below, which dereferences both.
    if (!phc.salt || !phc.hash) {
        return std::nullopt;
    }
    auto salt = b64_decode(*phc.salt);
    auto hash = b64_decode(*phc.hash);
    if (!salt || !hash || salt->size() < kMinSaltBytes || salt->size() > kMaxSaltBytes ||
        hash->size() < kMinHashBytes || hash->size() > kMaxHashBytes) {
        return std::nullopt;
    }
    settings.salt = std::move(*salt);
    settings.hash = std::move(*hash);
    return settings;
}

webshell::Result<std::vector<uint8_t>> compute_argon2(const Argon2Settings& settings, std::string_view password) {
    // The stored hash contributes only its length here. Argon2 mixes the output length into its
    // result, so a different size would give unrelated bytes, not a shortened hash.
    std::vector<uint8_t> output(settings.hash.size());
    // libargon2's context takes non-const pointers, so it is given private copies and the caller's
    // settings and password stay untouched.
    std::vector<uint8_t> password_bytes(password.begin(), password.end());
    std::vector<uint8_t> salt = settings.salt;
    std::vector<uint8_t> ad = settings.associated_data;
    argon2_context context{};
    context.out = output.data();
    context.outlen = static_cast<uint32_t>(output.size());
    // An empty password is passed as null with length 0, a pair libargon2 accepts; the same holds
    // for absent associated data below.
    context.pwd = password_bytes.empty() ? nullptr : password_bytes.data();
    context.pwdlen = static_cast<uint32_t>(password_bytes.size());
    context.salt = salt.data();
    context.saltlen = static_cast<uint32_t>(salt.size());
    context.ad = ad.empty() ? nullptr : ad.data();
    context.adlen = static_cast<uint32_t>(ad.size());
    context.t_cost = settings.params.iterations;
    context.m_cost = settings.params.memory_kib;
    context.lanes = settings.params.lanes;
    // Lanes are part of the result, threads only decide how many run at once. Each lane may have
    // its own thread, so the cap on lanes limits threads too.
    context.threads = settings.params.lanes;
    context.version = settings.version;
    context.flags = ARGON2_DEFAULT_FLAGS;
    int result = argon2_ctx(&context, libargon2_type(settings.variant));
    // Wipes the local copy before the result is looked at, so the error path is covered as well. A
    // plain memset on a buffer about to be freed could be optimised away.
    OPENSSL_cleanse(password_bytes.data(), password_bytes.size());
    if (result != ARGON2_OK) {
        return webshell::fail(argon2_error_message(result));
    }
    return output;
}

bool hashes_equal(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // The size test must come first: CRYPTO_memcmp reads a.size() bytes from both buffers.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tarnwick_desktop_lib::app_lock
