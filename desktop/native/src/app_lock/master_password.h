#pragma once
// The master password itself: the rule for a new one, hashing, the check of a
// typed password with a lock-out that grows after repeated failures. Called
// by the app-lock operations while they hold the app-lock mutex.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "app_lock/app_lock_state.h"
#include "app_lock/argon2_params.h"
#include "core/error.h"

namespace tarnwick_desktop_lib::app_lock {

inline constexpr size_t kMinPasswordLength = 8;
inline constexpr size_t kMaxPasswordLength = 128;
inline constexpr const char* kCouldNotSecureText = "Couldn't secure the password. Try again.";
inline constexpr const char* kCantReadText =
    "Tarnwick can't read its app lock data. Use \u201CForgot your master password?\u201D to reset local data on "
    "this computer.";
inline constexpr const char* kIncorrectPasswordText = "Incorrect password.";
inline constexpr uint32_t kFreeAttempts = 4;
inline constexpr std::chrono::seconds kFirstLockout{5};
inline constexpr std::chrono::seconds kMaxLockout{300};
inline constexpr size_t kSaltBytes = 16;
inline constexpr size_t kHashBytes = 32;

// Length in code points, 8 to 128 inclusive.
webshell::Status validate_new_password(std::string_view password);

// "$argon2id$v=19$m=...,t=...,p=...$salt$hash" with a fresh 16-byte salt.
// A failing random source is a panic, not a text: it damages the app-lock state.
webshell::Result<std::string> hash_master_password(std::string_view password,
                                                   const Argon2Params& params = kMasterPasswordParams);

// The hash path, or the can't-read text when the data directory was unresolvable.
webshell::Result<std::filesystem::path> hash_file_path(const AppLockState& state);

// The lock-out after the given number of consecutive wrong passwords (zero: none).
std::chrono::seconds lockout_after_failures(uint32_t failed_attempts);

// "1 second" up to 1000 ms, else "{n} seconds" rounded up to whole seconds.
std::string format_lockout_wait(std::chrono::steady_clock::duration wait);

// Checks the password against data.stored_hash at instant now and keeps the
// failure counter and the lock-out in data up to date.
webshell::Status verify_master_password(AppLockData& data, std::string_view password,
                                        std::chrono::steady_clock::time_point now);

}  // namespace tarnwick_desktop_lib::app_lock
