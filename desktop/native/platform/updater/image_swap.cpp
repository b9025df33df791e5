/*
 * Replaces a file by way of a temporary one in the same directory. The calls run create, write as
 * often as needed, optionally sync, then commit, which closes the descriptor, so nothing can be
 * written afterwards. Whether the temporary file is removed depends on the committed flag: it
 * stays false through every failure up to the rename, and the destructor then deletes the file.
 */
#include "updater/image_swap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace webshell::updater {

namespace {

std::string os_error(int error) { return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")"; }

std::unexpected<Error> replace_failed(std::string_view what, int error) {
    return fail("Failed to replace the application image: " + std::string(what) + ": " + os_error(error));
}

}  // namespace

SiblingTempFile::SiblingTempFile(std::filesystem::path target, std::filesystem::path path, int fd)
    : target_(std::move(target)), path_(std::move(path)), fd_(fd) {}

// The source is left with no descriptor and marked committed, so its destructor neither closes nor
// deletes what the new object now owns.
SiblingTempFile::SiblingTempFile(SiblingTempFile&& other) noexcept
    : target_(std::move(other.target_)),
      path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      written_(other.written_),
      committed_(std::exchange(other.committed_, true)) {}

SiblingTempFile::~SiblingTempFile() { discard(); }

void SiblingTempFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!committed_ && !path_.empty()) {
        ::unlink(path_.c_str());
        committed_ = true;
    }
}

Result<SiblingTempFile> SiblingTempFile::create(const std::filesystem::path& target) {
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
    // mkostemp writes the chosen name over the X characters, so it needs a writable buffer with a
    // terminating zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return replace_failed("cannot create a file beside " + target.string(), errno);
    }
    return SiblingTempFile(target, std::filesystem::path(name.data()), fd);
}

Status SiblingTempFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t done = ::write(fd_, bytes.data(), bytes.size());
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return replace_failed("cannot write " + path_.string(), errno);
        }
        // A write may take only part of the bytes; the loop goes on with the rest, and size()
        // counts what was really written.
        bytes.remove_prefix(static_cast<size_t>(done));
        written_ += static_cast<uint64_t>(done);
    }
    return ok();
}

Status SiblingTempFile::sync() {
    if (::fsync(fd_) != 0) {
        return replace_failed("cannot flush " + path_.string(), errno);
    }
    return ok();
}

// The order matters: the mode is set before the flush so that it is covered too, and the content
// is flushed before the rename so that after a crash the target name cannot refer to a file with
// missing data.
Status SiblingTempFile::commit(std::filesystem::perms mode) {
    if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) {
        return replace_failed("cannot set the mode of " + path_.string(), errno);
    }
    if (auto synced = sync(); !synced) {
        return synced;
    }
    // The member is cleared before the result is known, since Linux releases the descriptor even
    // when close reports an error, and discard() must not close that number again.
    if (::close(std::exchange(fd_, -1)) != 0) {
        return replace_failed("cannot close " + path_.string(), errno);
    }
    if (::rename(path_.c_str(), target_.c_str()) != 0) {
        return replace_failed("cannot rename onto " + target_.string(), errno);
    }
    // The temporary name is gone after the rename, so discard() must not unlink it.
    committed_ = true;
    // The rename itself must reach the disk, or a crash could bring the old image back half-replaced.
    int dir = ::open(target_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that cannot be opened does not fail the commit, because the replacement has
    // already taken place.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return ok();
}

}  // namespace webshell::updater
