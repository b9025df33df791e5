#pragma once
// A new file written beside the one it will replace, so the replacement is one
// rename on the same file system: readers see the old file or the whole new
// one, never a part. Dropped uncommitted, the temporary file is removed.
#include <filesystem>
#include <string_view>

#include "core/error.h"

namespace webshell::updater {

class SiblingTempFile {
public:
    // Creates ".{name}.update-XXXXXX" (mode 0600) in target's directory.
    static Result<SiblingTempFile> create(const std::filesystem::path& target);

    SiblingTempFile(SiblingTempFile&& other) noexcept;
    SiblingTempFile& operator=(SiblingTempFile&&) = delete;
    SiblingTempFile(const SiblingTempFile&) = delete;
    ~SiblingTempFile();

    Status write(std::string_view bytes);
    // Flushes the content to disk; the file can then be checked before commit.
    Status sync();
    // Sets the mode, flushes, renames over the target and flushes the directory.
    Status commit(std::filesystem::perms mode);

    const std::filesystem::path& path() const { return path_; }
    uint64_t size() const { return written_; }

private:
    SiblingTempFile(std::filesystem::path target, std::filesystem::path path, int fd);
    void discard();

    std::filesystem::path target_;
    std::filesystem::path path_;
    int fd_ = -1;
    uint64_t written_ = 0;
    bool committed_ = false;
};

}  // namespace webshell::updater
