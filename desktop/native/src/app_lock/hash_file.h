#pragma once
// The master-password file on disk: replaced crash-safely (a temporary
// sibling with mode 0600, fsync, rename, fsync of the directory) and removed
// forgivingly (a missing file counts as removed).
#include <filesystem>
#include <string_view>

#include "core/error.h"

namespace tarnwick_desktop_lib::app_lock {

inline constexpr const char* kHashTempFileName = "master_password.hash.tmp";
inline constexpr const char* kCouldNotSaveText = "Couldn't save the app lock.";

// The rename step, replaceable so a test can interrupt a write at its last step.
using RenameFunction = int (*)(const char* from, const char* to);

webshell::Status write_hash_file(const std::filesystem::path& path, std::string_view phc,
                                 RenameFunction rename_file = nullptr);

webshell::Status remove_hash_file(const std::filesystem::path& path);

// A write cut short by a crash leaves its temporary sibling (the new hash)
// behind. At start, when no write can be under way, it is removed; the
// master-password file itself is never touched here.
void remove_stale_hash_temp(const std::filesystem::path& data_dir);

}  // namespace tarnwick_desktop_lib::app_lock
