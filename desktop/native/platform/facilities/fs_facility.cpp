/*
 * Reads and writes whole text files for pages, limited to the paths that the policy admits.
 * handle_command checks the arguments and the policy on the calling thread, then hands the file
 * work to the task runtime, which answers the call through a copy of its responder. The two file
 * functions use plain POSIX calls and report failures as values.
 */
#include "facilities/fs_facility.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/task_runtime.h"

namespace webshell {
namespace {

// The error code is a parameter so that callers can save errno before another call changes it.
// Messages name the path as the page wrote it, not the admitted one.
std::string os_error(std::string_view verb, std::string_view shown, int code) {
    return "Failed to " + std::string(verb) + " " + std::string(shown) + ": " + std::strerror(code);
}

}  // namespace

Result<std::string> read_text_file(const std::filesystem::path& path, std::string_view shown) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return fail(os_error("read", shown, errno));
    }
    std::string text;
    char buffer[65536];
    while (true) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // close may overwrite errno, so the code is saved first.
            int code = errno;
            ::close(fd);
            return fail(os_error("read", shown, code));
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return text;
}

Status write_text_file(const std::filesystem::path& path, std::string_view contents, std::string_view shown) {
    // An existing file is emptied on opening; a new one gets mode 0666 less the umask.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return fail(os_error("write", shown, errno));
    }
    size_t written = 0;
    while (written < contents.size()) {
        // A write may take only part of the data. If 4096 of 10000 bytes go through, the next
        // round starts at offset 4096 with 5904 left.
        ssize_t put = ::write(fd, contents.data() + written, contents.size() - written);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            int code = errno;
            ::close(fd);
            return fail(os_error("write", shown, code));
        }
        written += static_cast<size_t>(put);
    }
    // Some file systems report a failed write only on close, so its result counts too.
    if (::close(fd) != 0) {
        return fail(os_error("write", shown, errno));
    }
    return ok();
}

Status FsFacility::initialize(ShellApp& app) {
    policy_ = policy_source_ ? policy_source_(app) : nullptr;
    return ok();
}

bool FsFacility::handle_command(std::string_view command, Invoke& call) {
    if (command != "read_text_file" && command != "write_text_file") {
        return false;
    }
    auto path_text = decode_string_arg(call, "path");
    if (!path_text) {
        call.responder.reject(path_text.error().message);
        return true;
    }
    // Also selects the operation in the task below: no value means read, while an empty string is
    // still a write and leaves an empty file.
    std::optional<std::string> contents;
    if (command == "write_text_file") {
        auto decoded = decode_string_arg(call, "contents");
        if (!decoded) {
            call.responder.reject(decoded.error().message);
            return true;
        }
        contents = std::move(*decoded);
    }
    // Without a policy every path is refused.
    if (!policy_) {
        call.responder.reject(path_refused_message(*path_text));
        return true;
    }
    auto admitted = policy_->admit(*path_text);
    if (!admitted) {
        call.responder.reject(admitted.error().message);
        return true;
    }
    // The task outlives this function, so it captures copies and holds no reference to call or the
    // locals.
    TaskRuntime::shared().spawn([path = *admitted, shown = *path_text, contents = std::move(contents),
                                 responder = call.responder] {
        if (contents) {
            auto written = write_text_file(path, *contents, shown);
            written ? responder.resolve(nullptr) : responder.reject(written.error().message);
        } else {
            auto text = read_text_file(path, shown);
            text ? responder.resolve(*text) : responder.reject(text.error().message);
        }
    });
    return true;
}

}  // namespace webshell
