#pragma once
// The app-lock state: whether a master password is set and whether this run
// is unlocked, built once at start-up from the master-password file.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/app.h"
#include "core/error.h"
#include "core/events.h"
#include "core/poisonable_mutex.h"

#include "app_lock/argon2_params.h"

namespace tarnwick_desktop_lib::app_lock {

inline constexpr const char* kLockedText = "Tarnwick is locked. Unlock the app to continue.";
inline constexpr const char* kUnavailableText = "The app lock state is unavailable. Restart Tarnwick.";
inline constexpr const char* kHashFileName = "master_password.hash";
inline constexpr const char* kStillStartingText = "Tarnwick is still starting. Try again in a moment.";
inline constexpr const char* kNotOnText = "App lock is not on.";
inline constexpr const char* kAppLockChangedEvent = "app-lock-changed";

struct StoredHashOff {
    friend bool operator==(const StoredHashOff&, const StoredHashOff&) = default;
};
struct StoredHashOn {
    std::string phc;  // as read (trimmed) or as last written
    friend bool operator==(const StoredHashOn&, const StoredHashOn&) = default;
};
struct StoredHashUnreadable {
    friend bool operator==(const StoredHashUnreadable&, const StoredHashUnreadable&) = default;
};
using StoredHash = std::variant<StoredHashOff, StoredHashOn, StoredHashUnreadable>;

struct AppLockData {
    StoredHash stored_hash = StoredHashOff{};
    std::optional<std::chrono::steady_clock::time_point> locked_until;
    uint32_t failed_attempts = 0;  // saturating
    bool unlocked = false;
};

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

struct AppLockState {
    std::optional<std::filesystem::path> hash_path;
    webshell::PoisonableMutex<AppLockData> data;
    // Read once per app-lock operation; tests substitute their own.
    MonotonicClock clock = [] { return std::chrono::steady_clock::now(); };
    // The cost of new hashes; tests make it cheap.
    Argon2Params new_hash_params = kMasterPasswordParams;
};

using AppLockGuard = webshell::PoisonableMutex<AppLockData>::Guard;

struct AppLockStatus {
    bool enabled = false;
    bool unlocked = false;
    friend bool operator==(const AppLockStatus&, const AppLockStatus&) = default;
};

// {"enabled": ..., "unlocked": ...}
webshell::Json serialize_app_lock_status(const AppLockStatus& status);

// The start-up reading rules; prints at most one line and never fails.
std::shared_ptr<AppLockState> load_app_lock_state(const webshell::App& app);

// What a master-password file says at start-up: Off when it does not exist,
// On when it holds a PHC string with salt and hash, Unreadable otherwise.
StoredHash read_stored_hash(const std::filesystem::path& hash_path);

// Fails with kUnavailableText when the mutex is damaged.
webshell::Result<AppLockGuard> lock_app_lock_state(AppLockState& state);

AppLockStatus status_of(const AppLockData& data);
webshell::Result<AppLockStatus> current_lock_status(AppLockState& state);

// kLockedText unless unlocked.
webshell::Status ensure_unlocked(bool unlocked);
// kNotOnText when Off, otherwise ensure_unlocked.
webshell::Status require_lock_on_and_unlocked(const AppLockData& data);

// The unlock gate: fails closed before the state is registered.
webshell::Status require_unlocked(const webshell::App& app);

// Broadcasts "app-lock-changed" with the current status; silent when the state
// is missing or damaged. Call it with the app-lock mutex released.
void emit_app_lock_changed(webshell::App& app);

// Back to Off and unlocked with cleared counters (after a local-data reset);
// leaves a missing or damaged state alone.
void reset_app_lock_state(webshell::App& app);

}  // namespace tarnwick_desktop_lib::app_lock
