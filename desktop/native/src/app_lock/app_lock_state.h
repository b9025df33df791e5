#pragma once
// The app-lock state: whether a master password is set and whether this run
// is unlocked, built once at start-up from the master-password file.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "core/app.h"
#include "core/error.h"
#include "core/events.h"
#include "core/poisonable_mutex.h"

namespace tarnwick_desktop_lib::app_lock {

inline constexpr const char* kLockedText = "Tarnwick is locked. Unlock the app to continue.";
inline constexpr const char* kUnavailableText = "The app lock state is unavailable. Restart Tarnwick.";
inline constexpr const char* kHashFileName = "master_password.hash";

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

struct AppLockState {
    std::optional<std::filesystem::path> hash_path;
    webshell::PoisonableMutex<AppLockData> data;
};

struct AppLockStatus {
    bool enabled = false;
    bool unlocked = false;
    friend bool operator==(const AppLockStatus&, const AppLockStatus&) = default;
};

// {"enabled": ..., "unlocked": ...}
webshell::Json serialize_app_lock_status(const AppLockStatus& status);

// The start-up reading rules; prints at most one line and never fails.
std::shared_ptr<AppLockState> load_app_lock_state(const webshell::App& app);

webshell::Result<AppLockStatus> current_lock_status(AppLockState& state);

// The unlock gate: fails closed before the state is registered.
webshell::Status require_unlocked(const webshell::App& app);

}  // namespace tarnwick_desktop_lib::app_lock
