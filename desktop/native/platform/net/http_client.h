#pragma once
// The shell's HTTP client. One GET per call; the body streams to a handler as
// it arrives, so a download is never held in memory whole.
//
// Rules every request follows:
// - HTTPS only, for the first request and for every redirect; at most
//   `max_redirects` redirects are followed.
// - Trust: the file and/or directory named by SSL_CERT_FILE / SSL_CERT_DIR in
//   the given environment when either is set (then only those), else the
//   system bundle. Proxies come from the same environment, never from the
//   process's own.
// - No request headers of our own and no content decoding: the body arrives
//   as the server sent it, and Content-Length describes exactly those bytes.
// - A connect time-out, a stall time-out (no byte for that long) and an
//   optional overall time-out.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/environment.h"
#include "core/error.h"
#include "core/timings.h"

namespace webshell::net {

inline constexpr TimingKey kConnectTimeout{"net.connect_timeout", std::chrono::seconds(30)};
inline constexpr TimingKey kStallTimeout{"net.stall_timeout", std::chrono::seconds(60)};

struct HttpClientSettings {
    Environment environment;
    long max_redirects = 10;
    Duration connect_timeout = timing(kConnectTimeout);
    Duration stall_timeout = timing(kStallTimeout);
    Duration total_timeout{0};  // 0: none
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string url;
    HeaderList headers;  // sent as given
    // Polled while the transfer runs (also while it waits for bytes); true aborts it.
    std::function<bool()> cancelled;
};

// The final response, after redirects.
struct ResponseHead {
    long status = 0;
    std::optional<uint64_t> content_length;  // absent when the server announced none
    std::string url;                         // where the final response came from
    HeaderList headers;                      // of the final response, names as sent

    // First header of that name, compared without regard to case.
    std::optional<std::string_view> header(std::string_view name) const;
    bool is_success() const { return status >= 200 && status <= 299; }
};

class ResponseHandler {
public:
    virtual ~ResponseHandler() = default;
    // Called once, before the first body byte (or at the end for an empty body).
    // An error aborts the transfer and is returned as FailureStage::Handler.
    virtual Status on_head(const ResponseHead& head) = 0;
    // Called for each body chunk in arrival order; an error aborts as on_head's.
    virtual Status on_chunk(std::span<const char> chunk) = 0;
};

enum class FailureStage {
    Request,    // no response arrived (DNS, connect, TLS, redirect rules, time-out before the head)
    Body,       // the response began but its body could not be received whole
    Handler,    // the handler refused the head or a chunk; `error` is its own
    Cancelled,  // HttpRequest::cancelled said so
};

struct HttpFailure {
    FailureStage stage;
    Error error;
};

template <class T>
using HttpResult = std::expected<T, HttpFailure>;

class HttpClient {
public:
    explicit HttpClient(HttpClientSettings settings);

    // Runs one GET. Succeeds with the final head once the whole body went to
    // the handler, whatever the status; callers decide what a status means.
    HttpResult<ResponseHead> get(const HttpRequest& request, ResponseHandler& handler) const;

    const HttpClientSettings& settings() const { return settings_; }

private:
    HttpClientSettings settings_;
};

}  // namespace webshell::net
