#pragma once
// Reading Argon2 settings out of a stored PHC string and computing the hash
// they describe. We parse the string ourselves because the stored forms we must
// accept (no version field, missing parameters) differ from what libargon2's
// own verifier takes.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app_lock/argon2_params.h"
#include "app_lock/phc_string.h"
#include "core/error.h"

namespace tarnwick_desktop_lib::app_lock {

enum class Argon2Variant { D, I, Id };

struct Argon2Settings {
    Argon2Variant variant = Argon2Variant::Id;
    uint32_t version = 19;
    Argon2Params params;
    std::vector<uint8_t> salt;
    std::vector<uint8_t> hash;             // the expected output; its length is the output length
    std::vector<uint8_t> associated_data;  // the optional "data" parameter
};

// Limits above which a stored string is refused rather than run: a tampered
// file must not make a check allocate terabytes or run for hours.
inline constexpr uint32_t kMaxMemoryKib = 2u * 1024 * 1024;  // 2 GiB
inline constexpr uint32_t kMaxIterations = 10;
inline constexpr uint32_t kMaxLanes = 16;

// Nothing when the string names another algorithm or parameter, or lies
// outside Argon2's own limits or the caps above.
std::optional<Argon2Settings> argon2_settings_from_phc(const PhcString& phc);

// Argon2 over the password bytes with the settings' salt, parameters and
// associated data; the output has the length of settings.hash.
webshell::Result<std::vector<uint8_t>> compute_argon2(const Argon2Settings& settings, std::string_view password);

// Equal length and equal bytes, compared in constant time.
bool hashes_equal(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace tarnwick_desktop_lib::app_lock
