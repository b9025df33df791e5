/*
 * Supplies two handlers for HttpClient::get, one gathering the body in a string up to a limit, the
 * other writing it to a file. Each public function builds its handler on the stack, runs the
 * transfer and turns the outcome into its result. For a file, on_head opens, on_chunk writes and
 * finish closes; finish has to follow a successful transfer, because the destructor's close cannot
 * report an error.
 */
#include "net/http_transfers.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "net/status_reason.h"

namespace webshell::net {
namespace {

class MemoryHandler : public ResponseHandler {
public:
    explicit MemoryHandler(size_t max_bytes) : max_bytes_(max_bytes) {}
    Status on_head(const ResponseHead&) override { return ok(); }
    Status on_chunk(std::span<const char> chunk) override {
        // Checked before appending, so the string stays within the limit; a body of exactly
        // max_bytes_ passes.
        if (body.size() + chunk.size() > max_bytes_) {
            return fail("the response is larger than " + std::to_string(max_bytes_) + " bytes");
        }
        body.append(chunk.data(), chunk.size());
        return ok();
    }
    std::string body;

private:
    size_t max_bytes_;
};

std::string errno_text(int error) { return std::strerror(error); }

class FileHandler : public ResponseHandler {
public:
    FileHandler(std::filesystem::path path, const std::function<void(const FileProgress&)>& on_progress)
        : path_(std::move(path)), on_progress_(on_progress) {}
    ~FileHandler() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    Status on_head(const ResponseHead& head) override {
        // Tested before the open, so a 404 leaves a file already at the path untouched.
        if (!head.is_success()) {
            return fail("HTTP " + status_with_reason(head.status));
        }
        progress_.total = head.content_length;
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            return fail("Failed to create " + path_.string() + ": " + errno_text(errno));
        }
        return ok();
    }

    Status on_chunk(std::span<const char> chunk) override {
        const char* data = chunk.data();
        size_t left = chunk.size();
        while (left > 0) {
            // write may take only part of the data: if 1000 of 4096 bytes go out, the loop
            // continues with the remaining 3096.
            ssize_t written = ::write(fd_, data, left);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return fail("Failed to write " + path_.string() + ": " + errno_text(errno));
            }
            data += written;
            left -= static_cast<size_t>(written);
        }
        progress_.downloaded += chunk.size();
        if (on_progress_) {
            on_progress_(progress_);
        }
        return ok();
    }

    Status finish() {
        int fd = fd_;
        // Cleared before closing so the destructor does not close the same number again, which
        // another thread may have reused by then.
        fd_ = -1;
        // close can report a write error that earlier writes did not. Without an open file this
        // succeeds.
        if (fd >= 0 && ::close(fd) != 0) {
            return fail("Failed to write " + path_.string() + ": " + errno_text(errno));
        }
        return ok();
    }

private:
    std::filesystem::path path_;
    // Held by reference, so the callable must outlive the handler; get_to_file's argument does.
    const std::function<void(const FileProgress&)>& on_progress_;
    FileProgress progress_;
    int fd_ = -1;
};

}  // namespace

HttpResult<MemoryResponse> get_to_memory(const HttpClient& client, const HttpRequest& request, size_t max_bytes) {
    MemoryHandler handler(max_bytes);
    auto head = client.get(request, handler);
    if (!head) {
        return std::unexpected(head.error());
    }
    return MemoryResponse{std::move(*head), std::move(handler.body)};
}

HttpResult<ResponseHead> get_to_file(const HttpClient& client, const HttpRequest& request,
                                     const std::filesystem::path& path,
                                     const std::function<void(const FileProgress&)>& on_progress) {
    FileHandler handler(path, on_progress);
    auto head = client.get(request, handler);
    if (!head) {
        return head;
    }
    if (auto closed = handler.finish(); !closed) {
        return std::unexpected(HttpFailure{FailureStage::Handler, closed.error()});
    }
    return head;
}

}  // namespace webshell::net
