/*
 * Stores and removes the master-password hash file. A write goes to a temporary file in the same
 * directory, is synced, and is then renamed over the real name, so a reader finds the old hash or
 * the new one, never half of either. Errors come back as a sentence with the system's own text.
 */
#include "app_lock/hash_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace tarnwick_desktop_lib::app_lock {
namespace {

std::string os_error_text(int error) { return std::system_category().message(error); }

webshell::Status save_failure(int error) {
    return webshell::fail("Couldn't save the app lock: " + os_error_text(error));
}

// Writes, syncs and closes; on failure returns the errno of the step that failed.
int write_synced(int fd, std::string_view text) {
    // The mode given to open is used only when the file is created, and a leftover temp file keeps
    // its old one. This sets owner-only access before any of the hash is written.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        return errno;
    }
    size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        written += static_cast<size_t>(n);
    }
    // The contents must reach the disk before the rename, or a crash could leave the real name
    // pointing at an empty or partial file.
    if (::fsync(fd) != 0) {
        return errno;
    }
    return 0;
}

// Makes the rename itself durable. Its failure is not reported: the new file
// is already in place, and saying "not saved" would be the wrong answer.
void sync_directory(const std::filesystem::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

webshell::Status write_hash_file(const std::filesystem::path& path, std::string_view phc, RenameFunction rename_file) {
    const std::filesystem::path parent = path.parent_path();
    if (parent.empty()) {
        return webshell::fail(kCouldNotSaveText);
    }
    std::error_code created;
    std::filesystem::create_directories(parent, created);
    if (created) {
        return save_failure(created.value());
    }
    // Kept beside the target because rename cannot move a file across file systems.
    const std::filesystem::path temp = parent / kHashTempFileName;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        // Saved first, as the unlink may overwrite errno.
        int error = errno;
        ::unlink(temp.c_str());
        return save_failure(error);
    }
    int error = write_synced(fd, phc);
    // A close error counts too, but never hides an earlier one.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0) {
        // A null rename_file means std::rename; passing another function lets a caller make this
        // step fail.
        auto do_rename = rename_file != nullptr ? rename_file : &std::rename;
        if (do_rename(temp.c_str(), path.c_str()) != 0) {
            error = errno;
        }
    }
    if (error != 0) {
        ::unlink(temp.c_str());
        return save_failure(error);
    }
    sync_directory(parent);
    return webshell::ok();
}

webshell::Status remove_hash_file(const std::filesystem::path& path) {
    // An already missing file is the wanted end state, so ENOENT is success.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return webshell::fail("Couldn't turn off the app lock: " + os_error_text(errno));
    }
    return webshell::ok();
}

void remove_stale_hash_temp(const std::filesystem::path& data_dir) {
    (void)::unlink((data_dir / kHashTempFileName).c_str());
}

}  // namespace tarnwick_desktop_lib::app_lock
