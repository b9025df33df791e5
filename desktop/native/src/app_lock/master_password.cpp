/*
 * Turns a new master password into a salted Argon2id record and checks typed passwords against the
 * stored one. Hashing writes the cost settings, salt and hash into one PHC string, and
 * verification reads them back from that string instead of from the current defaults, so a record
 * made with other settings can still be checked. The failure counter and lock-out deadline live in
 * the caller's AppLockData, which verify_master_password both reads and changes.
 */
#include "app_lock/master_password.h"

#include <algorithm>
#include <array>
#include <limits>

#include "app_lock/argon2_verifier.h"
#include "app_lock/phc_string.h"
#include "app_lock/utf8_text.h"
#include "core/os_random.h"

namespace tarnwick_desktop_lib::app_lock {
namespace {

std::string lockout_text(std::chrono::steady_clock::duration wait) {
    return "Too many failed attempts. Try again in " + format_lockout_wait(wait) + ".";
}

}  // namespace

// The limits count code points, not bytes: eight two-byte letters take 16 bytes but have length 8
// and pass.
webshell::Status validate_new_password(std::string_view password) {
    const size_t length = count_code_points(password);
    if (length < kMinPasswordLength) {
        return webshell::fail("The password must be at least " + std::to_string(kMinPasswordLength) + " characters.");
    }
    if (length > kMaxPasswordLength) {
        return webshell::fail("The password must be at most " + std::to_string(kMaxPasswordLength) + " characters.");
    }
    return webshell::ok();
}

webshell::Result<std::string> hash_master_password(std::string_view password, const Argon2Params& params) {
    Argon2Settings settings;
    settings.variant = Argon2Variant::Id;
    settings.version = 19;
    settings.params = params;
    settings.salt.resize(kSaltBytes);
    // The salt must be filled before hashing, because the same bytes go into both the hash and the
    // stored text. Fresh bytes make two records of one password differ.
    webshell::fill_os_random(settings.salt);
    settings.hash.resize(kHashBytes);
    auto hash = compute_argon2(settings, password);
    if (!hash) {
        return webshell::fail(kCouldNotSecureText);
    }
    PhcString phc;
    phc.algorithm = "argon2id";
    // The algorithm, version and parameters written here must match the settings used above.
    // Verification recomputes from this text, so a mismatch would make the correct password fail.
    phc.version = 19;
    phc.params = {{"m", std::to_string(params.memory_kib)},
                  {"t", std::to_string(params.iterations)},
                  {"p", std::to_string(params.lanes)}};
    phc.salt = b64_encode(settings.salt);
    phc.hash = b64_encode(*hash);
    return format_phc_string(phc);
}

webshell::Result<std::filesystem::path> hash_file_path(const AppLockState& state) {
    if (!state.hash_path) {
        return webshell::fail(kCantReadText);
    }
    return *state.hash_path;
}

std::chrono::seconds lockout_after_failures(uint32_t failed_attempts) {
    if (failed_attempts <= kFreeAttempts) {
        return std::chrono::seconds(0);
    }
    // The first failure past the free ones gives zero doublings. The cap of 16 bounds the shift
    // however large the counter grows.
    const uint32_t doublings = std::min<uint32_t>(failed_attempts - (kFreeAttempts + 1), 16);
    // Failure 5 gives 5 seconds, 6 gives 10, 7 gives 20 and 10 gives 160; failure 11 would give
    // 320 and is cut to 300.
    return std::min(kFirstLockout * (int64_t{1} << doublings), std::chrono::seconds(kMaxLockout));
}

std::string format_lockout_wait(std::chrono::steady_clock::duration wait) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
    if (ms <= 1000) {
        return "1 second";
    }
    // Rounds up, so 1001 ms reads as 2 seconds and the text doesn't promise an earlier retry than
    // the lock-out allows.
    return std::to_string((ms + 999) / 1000) + " seconds";
}

webshell::Status verify_master_password(AppLockData& data, std::string_view password,
                                        std::chrono::steady_clock::time_point now) {
    // Checked before any hashing. An attempt made during a lock-out is refused without being
    // counted, so it doesn't lengthen the wait, even if the password is right.
    if (data.locked_until && now < *data.locked_until) {
        return webshell::fail(lockout_text(*data.locked_until - now));
    }
    if (std::holds_alternative<StoredHashOff>(data.stored_hash)) {
        return webshell::fail(kNotOnText);
    }
    const auto* on = std::get_if<StoredHashOn>(&data.stored_hash);
    if (on == nullptr) {
        return webshell::fail(kCantReadText);
    }
    auto phc = parse_phc_string(on->phc);
    if (!phc) {
        return webshell::fail(kCantReadText);
    }
    auto settings = argon2_settings_from_phc(*phc);
    if (!settings) {
        return webshell::fail(kCantReadText);
    }
    auto computed = compute_argon2(*settings, password);
    if (!computed) {
        // The settings passed our checks, so this is Argon2 refusing them (or no memory).
        return webshell::fail(kCantReadText);
    }
    if (hashes_equal(*computed, settings->hash)) {
        data.failed_attempts = 0;
        data.locked_until.reset();
        return webshell::ok();
    }
    // The counter stops at its maximum; wrapping to zero would hand back the free attempts.
    if (data.failed_attempts < std::numeric_limits<uint32_t>::max()) {
        ++data.failed_attempts;
    }
    if (data.failed_attempts <= kFreeAttempts) {
        return webshell::fail(kIncorrectPasswordText);
    }
    // The counter isn't reset when a lock-out runs out, only by a correct password, so the next
    // wrong one gets the next longer delay.
    const auto delay = lockout_after_failures(data.failed_attempts);
    data.locked_until = now + delay;
    return webshell::fail(std::string(kIncorrectPasswordText) + " " + lockout_text(delay));
}

}  // namespace tarnwick_desktop_lib::app_lock
