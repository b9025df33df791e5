#pragma once
// The narrow HTTP view the updater and the package-index check need: one GET
// whose body is handed over chunk by chunk as it arrives.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/environment.h"
#include "core/error.h"
#include "core/timings.h"

namespace webshell::updater {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string url;
    HeaderList headers;
    // The whole request, connection to last byte; zero means no overall limit.
    Duration timeout{0};
};

struct HttpResponseHead {
    long status = 0;
    std::optional<uint64_t> content_length;
    std::optional<std::string> content_type;
};

// Receives each chunk of the body with the reply's head; an error aborts the transfer.
using BodySink = std::function<Status(const HttpResponseHead& head, std::string_view chunk)>;

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Sends the request; follows redirects. A transport failure is an error
    // value; any status code is a successful answer for the caller to judge.
    virtual Result<HttpResponseHead> get(const HttpRequest& request, const BodySink& sink) = 0;
};

struct HttpReply {
    HttpResponseHead head;
    std::string body;
};

// Collects the whole body in memory, for small replies (manifests, indexes).
Result<HttpReply> get_to_memory(HttpTransport& transport, const HttpRequest& request);

// The transport of the running program, trusting SSL_CERT_FILE / SSL_CERT_DIR
// from the environment snapshot when they are set.
std::shared_ptr<HttpTransport> make_default_transport(const Environment& env);

}  // namespace webshell::updater
