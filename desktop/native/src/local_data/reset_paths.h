#pragma once
// What the local-data reset may delete: fixed names inside the per-user
// configuration and data directories, and the checks that keep it from ever
// deleting anywhere else.
#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace tarnwick_desktop_lib::local_data {

inline constexpr std::array<std::string_view, 6> kResetConfigFiles{
    "connections.db",     "connections.db-journal", "connections.db-wal",
    "connections.db-shm", "app_settings.json",      ".encryption_key"};
inline constexpr std::array<std::string_view, 1> kResetConfigDirs{"pyc_cache"};
inline constexpr std::array<std::string_view, 1> kResetDataDirs{"mongosh"};
inline constexpr std::array<std::string_view, 2> kAppLockFiles{"master_password.hash", "master_password.hash.tmp"};
inline constexpr std::array<std::string_view, 2> kResetKeychainKeys{"refresh_token", "uat_refresh_token"};

// The name as a double-quoted literal with quotes, backslashes and control
// characters escaped, so an odd name shows up unambiguously in a message.
std::string quoted_name(std::string_view name);

// True for one plain path component: not empty, not "." or "..", no "/" and no NUL.
bool is_plain_component(std::string_view name);

// Appends directory/name for each name in order; fails with
// "Refusing to reset: unsafe path name {name}." for the first name that is not
// one plain component, appending nothing in that case.
webshell::Status collect_reset_paths(std::vector<std::filesystem::path>& list, const std::filesystem::path& directory,
                                     std::span<const std::string_view> names);

// Ok when the directory is absolute and its last component is, byte for byte,
// the application identifier; otherwise
// "Refusing to reset: {path} is not Tarnwick's data directory.".
webshell::Status check_app_directory(const std::filesystem::path& directory, std::string_view identifier);

struct ResetPaths {
    std::vector<std::filesystem::path> data_paths;  // backend files, its cache, mongosh
    std::vector<std::filesystem::path> lock_paths;  // the master-password files, removed last
};

// Builds both lists from the resolved directories, after checking both.
webshell::Result<ResetPaths> build_reset_paths(const std::filesystem::path& config_dir,
                                               const std::filesystem::path& data_dir, std::string_view identifier);

}  // namespace tarnwick_desktop_lib::local_data
