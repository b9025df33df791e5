#pragma once
// Ready-made GETs over HttpClient for callers that need no handler of their own.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "net/http_client.h"

namespace webshell::net {

struct MemoryResponse {
    ResponseHead head;
    std::string body;
};

// The whole body in memory, whatever the status. A body longer than max_bytes
// fails (Handler stage) instead of growing without bound.
HttpResult<MemoryResponse> get_to_memory(const HttpClient& client, const HttpRequest& request, size_t max_bytes);

struct FileProgress {
    uint64_t downloaded = 0;
    std::optional<uint64_t> total;  // the announced Content-Length
};

// Streams a 2xx body into `path` (created or truncated only once a 2xx head has
// arrived; mode 0600) and flushes it. Any other status fails at the Handler
// stage with "HTTP {code} {reason}" and leaves no file. `on_progress` runs
// after each chunk has been written. A partial file stays on failure; the
// caller owns it.
HttpResult<ResponseHead> get_to_file(const HttpClient& client, const HttpRequest& request,
                                     const std::filesystem::path& path,
                                     const std::function<void(const FileProgress&)>& on_progress = {});

}  // namespace webshell::net
