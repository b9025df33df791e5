/*
 * Finds the first entry whose last path component is kBinaryName and installs it at binary_path.
 * Entries are opened in directory order, and the match is streamed into a staging file that is
 * moved into place only once copying, checksum and close have all succeeded.
 */
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "shell_module/binary_replace.h"
#include "shell_module/enclosed_path.h"
#include "shell_module/mongosh_extract.h"
#include "shell_module/zip_archive.h"

namespace tarnwick_desktop_lib::shell_module {

namespace fs = std::filesystem;
using webshell::fail;
using webshell::Status;

namespace {

Status write_all(int fd, std::span<const unsigned char> bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno_message(errno));
        }
        // write may take only part of the bytes, so the rest goes round again.
        bytes = bytes.subspan(static_cast<size_t>(written));
    }
    return webshell::ok();
}

Status extract_entry(const ZipEntry& entry, const fs::path& binary_path, const UnpackLimits& limits) {
    const fs::path staged = staging_path_for(binary_path);
    // O_TRUNC clears whatever an earlier, interrupted run left at the staging path.
    int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return fail(with_cause(kCreateOutputFailed, errno_message(errno)));
    }
    Status copied =
        entry.copy_to([fd](std::span<const unsigned char> bytes) { return write_all(fd, bytes); }, limits);
    // close can report a write error that came late, but it must not replace an earlier failure.
    if (::close(fd) != 0 && copied) {
        copied = fail(errno_message(errno));
    }
    if (copied) {
        copied = move_into_place(staged, binary_path);
    }
    if (!copied) {
        std::error_code ignored;
        // The removal's own error is dropped so that the caller sees the original cause.
        fs::remove(staged, ignored);
        return fail(with_cause(kExtractFileFailed, copied.error().message));
    }
    return webshell::ok();
}

}  // namespace

Status extract_zip(const fs::path& archive_path, const fs::path& binary_path, const UnpackLimits& limits) {
    int fd = ::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return fail(with_cause(kOpenArchiveFailed, errno_message(errno)));
    }
    // Takes over the descriptor even when it fails, so it is not closed here.
    auto archive = ZipArchive::read(fd);
    if (!archive) {
        return fail(with_cause(kReadZipFailed, archive.error().message));
    }
    for (size_t index = 0; index < archive->size(); ++index) {
        auto entry = archive->open(index);
        // An encrypted or unsupported entry ahead of the binary fails the whole extraction; those
        // after it are not looked at.
        if (!entry) {
            return fail(with_cause(kAccessZipEntryFailed, entry.error().message));
        }
        auto components = enclosed_components(entry->info().name);
        if (!components) {
            return fail(kUnsafeZipPath);
        }
        if (!components->empty() && components->back() == kBinaryName) {
            return extract_entry(*entry, binary_path, limits);
        }
    }
    return fail(kNotInZip);
}

}  // namespace tarnwick_desktop_lib::shell_module
