/*
 * Unpacks a gzip-compressed tar into a temporary directory below the mongosh directory, finds the
 * mongosh binary in the result and moves it into place. extract_tar_gz owns the file descriptor,
 * the reader and the temporary tree; unpack_all copies entries from the reader to a libarchive
 * disk writer, and take_binary then searches what was written. Each entry passes the path, link
 * and size checks before its header reaches the writer, because creating it is already a change on
 * disk. Once unpacking has been tried, the temporary tree is removed whatever the outcome.
 */
#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "shell_module/binary_replace.h"
#include "shell_module/mongosh_extract.h"

namespace tarnwick_desktop_lib::shell_module {

namespace fs = std::filesystem;
using webshell::fail;
using webshell::Status;

namespace {

constexpr size_t kReadBlock = 1024 * 1024;

// libarchive may have no text for a failure, and a std::string must not be built from a null
// pointer.
std::string error_of(archive* a) {
    const char* text = archive_error_string(a);
    return text != nullptr ? text : "unknown archive error";
}

struct ReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

// An entry path as the tar rules read it: leading "/" dropped; nothing when
// a component is "..", or when no component is left.
std::optional<fs::path> relative_entry_path(const char* raw) {
    if (raw == nullptr) {
        return std::nullopt;
    }
    fs::path relative;
    std::string_view name(raw);
    // Cuts one component off the front per turn, dropping empty ones and ".". "./pkg//bin/mongosh"
    // becomes "pkg/bin/mongosh" and "/etc/x" becomes "etc/x", while "a/../b" is refused even
    // though it would stay inside.
    while (!name.empty()) {
        const size_t slash = name.find('/');
        std::string_view part = name.substr(0, slash);
        name = slash == std::string_view::npos ? std::string_view{} : name.substr(slash + 1);
        if (part == "..") {
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            relative /= std::string(part);
        }
    }
    if (relative.empty()) {
        return std::nullopt;
    }
    return relative;
}

// Compares whole components, not characters: "/data/tmp2" is not within "/data/tmp", though the
// strings share a prefix. A path equal to the root counts as within. Both paths should be
// canonical, as links and ".." are not resolved here.
bool is_within(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (p == path.end() || *p != *r) {
            return false;
        }
    }
    return true;
}

// True when every existing directory on the way to `relative` (the last
// component excluded) resolves inside the root, links included.
bool parents_stay_inside(const fs::path& root, const fs::path& canonical_root, const fs::path& relative) {
    fs::path current = root;
    // Checks each prefix in turn, so for "a/b/c" it looks at root/a and root/a/b. Earlier entries
    // may have created links there, which is why this runs again for every entry.
    for (auto part = relative.begin(); part != relative.end() && std::next(part) != relative.end(); ++part) {
        current /= *part;
        struct stat st{};
        if (::lstat(current.c_str(), &st) != 0) {
            return true;  // the rest is created fresh, as directories
        }
        if (S_ISLNK(st.st_mode)) {
            std::error_code error;
            fs::path resolved = fs::canonical(current, error);
            // A link that cannot be resolved, for example because its target does not exist, is
            // refused like one that leads outside.
            if (error || !is_within(resolved, canonical_root)) {
                return false;
            }
        }
    }
    return true;
}

Status unpack_all(archive* reader, const fs::path& root, const UnpackLimits& limits) {
    std::unique_ptr<archive, WriteDeleter> writer(archive_write_disk_new());
    // No ARCHIVE_EXTRACT_PERM (no set-id bits) and no owners; existing files
    // are unlinked first so a link left in the tree is replaced, not followed.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_UNLINK |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    std::error_code error;
    const fs::path canonical_root = fs::canonical(root, error);
    if (error) {
        return fail(error.message());
    }
    archive_entry* entry = nullptr;
    uint64_t reserved = 0;  // the declared sizes of the entries written so far
    for (;;) {
        int next = archive_read_next_header(reader, &entry);
        if (next == ARCHIVE_EOF) {
            return webshell::ok();
        }
        // libarchive's codes fall as they get worse, so "below ARCHIVE_WARN" means a real failure;
        // warnings are let through here and in the checks below.
        if (next < ARCHIVE_WARN) {
            return fail(error_of(reader));
        }
        auto relative = relative_entry_path(archive_entry_pathname(entry));
        if (!relative) {
            // Entries without a usable path, such as "./" for the top directory, are passed over
            // and do not fail the archive.
            archive_read_data_skip(reader);
            continue;
        }
        if (!parents_stay_inside(root, canonical_root, *relative)) {
            return fail("entry " + relative->string() + " would be written outside the extraction directory");
        }
        // A gzip stream of 1 MB can hold a tar of 1 GB; stop before writing
        // the entry that would take the unpack past the bound.
        const la_int64_t declared = archive_entry_size_is_set(entry) != 0 ? archive_entry_size(entry) : 0;
        // `reserved` does not exceed the limit, so the subtraction cannot wrap. With 1024 MiB
        // allowed and 1000 MiB reserved, an entry of 30 MiB is refused because only 24 MiB are
        // left. The sign is tested first, since a negative size would turn into a huge unsigned
        // one.
        if (declared < 0 || static_cast<uint64_t>(declared) > limits.install_bytes - reserved) {
            return fail("the archive unpacks to more than the " + mebibytes(limits.install_bytes) + " allowed");
        }
        reserved += static_cast<uint64_t>(declared);
        // The writer takes paths as given, so without the root in front a relative name would land
        // in the process's working directory.
        archive_entry_copy_pathname(entry, (root / *relative).c_str());
        if (const char* link = archive_entry_hardlink(entry)) {
            auto target = relative_entry_path(link);
            // The added "x" makes the target itself count as a parent, so a target that is a link
            // out of the tree is caught too. Nothing named "x" is created.
            if (!target || !parents_stay_inside(root, canonical_root, *target / "x")) {
                return fail("hard link " + relative->string() + " points outside the extraction directory");
            }
            archive_entry_copy_hardlink(entry, (root / *target).c_str());
        }
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
            return fail(error_of(writer.get()));
        }
        if (declared > 0) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                int got = archive_read_data_block(reader, &block, &size, &offset);
                if (got == ARCHIVE_EOF) {
                    break;
                }
                if (got < ARCHIVE_WARN) {
                    return fail(error_of(reader));
                }
                // Sparse maps place blocks by offset: none may land past the declared size.
                if (offset < 0 || offset > declared || size > static_cast<uint64_t>(declared - offset)) {
                    return fail("entry " + relative->string() + " holds data past its declared size");
                }
                if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN) {
                    return fail(error_of(writer.get()));
                }
            }
        }
        // Completes this entry before the next header, so errors that surface only at the end of a
        // file are still reported.
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
            return fail(error_of(writer.get()));
        }
    }
}

// Depth-first, in directory order, links not followed.
Status take_binary(const fs::path& root, const fs::path& binary_path) {
    std::error_code error;
    fs::recursive_directory_iterator walk(root, fs::directory_options::none, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::directory_entry& found = *walk;
        std::error_code status_error;
        // is_regular_file follows links, so links to files need the separate is_symlink test.
        if (!found.is_regular_file(status_error) || found.is_symlink(status_error) ||
            found.path().filename() != kBinaryName) {
            continue;
        }
        if (auto moved = move_into_place(found.path(), binary_path); !moved) {
            return fail(with_cause(kCopyBinaryFailed, moved.error().message));
        }
        // Returning straight after the move also means the iterator is not advanced over a tree
        // that has just changed.
        return webshell::ok();
    }
    // A failed increment ends the loop as well, so this tells a broken walk from one that found
    // nothing.
    if (error) {
        return fail(with_cause(kReadDirEntryFailed, error.message()));
    }
    return fail(kNotInExtractedFiles);
}

}  // namespace

Status extract_tar_gz(const fs::path& archive_path, const fs::path& mongosh_dir, const fs::path& binary_path,
                      const UnpackLimits& limits) {
    int fd = ::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return fail(with_cause(kOpenArchiveFailed, errno_message(errno)));
    }
    std::unique_ptr<archive, ReadDeleter> reader(archive_read_new());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());

    const fs::path root = mongosh_dir / kTempExtractDirName;
    std::error_code error;
    fs::create_directories(root, error);
    if (error) {
        ::close(fd);
        return fail(with_cause(kCreateExtractDirFailed, error.message()));
    }
    Status result;
    if (archive_read_open_fd(reader.get(), fd, kReadBlock) != ARCHIVE_OK) {
        result = fail(with_cause(kExtractArchiveFailed, error_of(reader.get())));
    } else if (auto unpacked = unpack_all(reader.get(), root, limits); !unpacked) {
        result = fail(with_cause(kExtractArchiveFailed, unpacked.error().message));
    } else {
        result = take_binary(root, binary_path);
    }
    // The reader goes before the descriptor it reads from is closed; libarchive does not close a
    // descriptor opened this way.
    reader.reset();
    ::close(fd);
    // A failed cleanup does not alter the result.
    fs::remove_all(root, error);
    return result;
}

}  // namespace tarnwick_desktop_lib::shell_module
