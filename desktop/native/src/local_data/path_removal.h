#pragma once
// Deleting the reset's paths on the blocking pool: each path gets a few
// attempts, because a program that is just closing may still hold a file.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/timings.h"

namespace tarnwick_desktop_lib::local_data {

inline constexpr webshell::TimingKey kRemovePause{"local_data.remove_pause", std::chrono::milliseconds(300)};
inline constexpr int kRemoveAttempts = 3;
inline constexpr const char* kWorkerFailedText = "The reset worker failed. Try again.";

// Ok when the path is gone (or never existed); otherwise "{path} ({error})"
// with the error of the last attempt. A symbolic link is removed itself,
// never what it points to.
webshell::Status remove_path_with_retries(const std::filesystem::path& path, int attempts,
                                          webshell::Duration pause);

// Every path in order; the failure texts in path order (empty: all removed).
std::vector<std::string> remove_paths_blocking(const std::vector<std::filesystem::path>& paths);

using PathRemover = std::function<std::vector<std::string>(const std::vector<std::filesystem::path>&)>;

// Runs the remover on the blocking pool and waits for it; kWorkerFailedText
// when the worker ends abnormally.
webshell::Result<std::vector<std::string>> run_reset_worker(std::vector<std::filesystem::path> paths,
                                                            PathRemover remover = remove_paths_blocking);

}  // namespace tarnwick_desktop_lib::local_data
