/*
 * Connects the updater's HttpTransport interface to the shell's HTTP client. Each get call uses
 * its own client, and SinkHandler copies the reply head and hands it to the caller's sink with
 * each body chunk. The head has to arrive before the first chunk, because the sink judges the
 * status from it.
 */
#include "updater/net_transport.h"

#include "net/http_client.h"

namespace webshell::updater {

namespace {

class SinkHandler final : public net::ResponseHandler {
public:
    explicit SinkHandler(const BodySink& sink) : sink_(sink) {}

    Status on_head(const net::ResponseHead& head) override {
        head_.status = head.status;
        head_.content_length = head.content_length;
        if (auto type = head.header("Content-Type")) {
            head_.content_type = std::string(*type);
        }
        return ok();
    }
    Status on_chunk(std::span<const char> chunk) override {
        return sink_(head_, std::string_view(chunk.data(), chunk.size()));
    }
    const HttpResponseHead& head() const { return head_; }

private:
    // Only a reference, so the sink must outlive the handler; get keeps both within one call.
    const BodySink& sink_;
    HttpResponseHead head_;
};

}  // namespace

Result<HttpResponseHead> NetTransport::get(const HttpRequest& request, const BodySink& sink) {
    net::HttpClientSettings settings;
    settings.environment = env_;
    settings.total_timeout = request.timeout;
    net::HttpClient client(std::move(settings));
    SinkHandler handler(sink);
    auto head = client.get(net::HttpRequest{request.url, request.headers, {}}, handler);
    if (!head) {
        // A Handler failure carries the sink's own error, which is returned unchanged so that it
        // is not reported as a network failure.
        if (head.error().stage == net::FailureStage::Handler) {
            return std::unexpected(head.error().error);
        }
        // The front-end recognises a network failure by this wording.
        return fail("error sending request for url (" + request.url + "): " + head.error().error.message);
    }
    return handler.head();
}

std::shared_ptr<HttpTransport> make_default_transport(const Environment& env) {
    return std::make_shared<NetTransport>(env);
}

}  // namespace webshell::updater
