/*
 * Deletes a list of paths on the blocking pool while the caller waits, and gathers the failures as
 * text. One path that cannot be removed does not keep the later ones from being tried.
 */
#include "local_data/path_removal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "core/panic.h"
#include "core/task_runtime.h"

namespace tarnwick_desktop_lib::local_data {
namespace {

namespace fs = std::filesystem;

// One attempt: empty on success, else the error.
std::error_code remove_once(const fs::path& path) {
    struct stat info {};
    // lstat keeps a link to a directory out of the remove_all branch, and a dangling link from
    // passing as already gone.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return {};
        }
        return {errno, std::system_category()};
    }
    std::error_code error;
    if (S_ISDIR(info.st_mode)) {
        fs::remove_all(path, error);
    } else if (S_ISLNK(info.st_mode)) {
        // When both calls fail, errno holds the error of rmdir, not of unlink.
        if (::unlink(path.c_str()) != 0 && ::rmdir(path.c_str()) != 0) {
            error.assign(errno, std::system_category());
        }
    } else if (::unlink(path.c_str()) != 0) {
        error.assign(errno, std::system_category());
    }
    return error;
}

}  // namespace

webshell::Status remove_path_with_retries(const fs::path& path, int attempts, webshell::Duration pause) {
    // With attempts below 1 the loop is skipped and the call fails without having tried anything.
    std::error_code last;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        last = remove_once(path);
        if (!last) {
            return webshell::ok();
        }
        // No pause follows the last attempt: 3 attempts at 300 ms sleep twice, 600 ms in all.
        if (attempt < attempts) {
            std::this_thread::sleep_for(pause);
        }
    }
    return webshell::fail(path.string() + " (" + last.message() + ")");
}

std::vector<std::string> remove_paths_blocking(const std::vector<fs::path>& paths) {
    std::vector<std::string> failures;
    const auto pause = webshell::timing(kRemovePause);
    for (const auto& path : paths) {
        if (auto removed = remove_path_with_retries(path, kRemoveAttempts, pause); !removed) {
            failures.push_back(removed.error().message);
        }
    }
    return failures;
}

// A successful result only means that the remover ran to its end; its list may still name failed
// paths, so callers check both.
webshell::Result<std::vector<std::string>> run_reset_worker(std::vector<fs::path> paths, PathRemover remover) {
    auto future = webshell::TaskRuntime::shared().spawn_blocking(
        [paths = std::move(paths), remover = std::move(remover)] { return remover(paths); });
    // get() blocks until the worker ends and rethrows what it threw, which is reported here and
    // turned into a plain failure.
    try {
        return future.get();
    } catch (...) {
        webshell::report_panic(webshell::panic_info_from_current_exception());
        return webshell::fail(kWorkerFailedText);
    }
}

}  // namespace tarnwick_desktop_lib::local_data
