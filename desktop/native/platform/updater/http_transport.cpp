#include "updater/http_transport.h"

namespace webshell::updater {

namespace {
// No manifest or package index is anywhere near this; a larger reply is refused.
constexpr size_t kMemoryReplyLimit = 64 * 1024 * 1024;
}  // namespace

Result<HttpReply> get_to_memory(HttpTransport& transport, const HttpRequest& request) {
    HttpReply reply;
    auto head = transport.get(request, [&](const HttpResponseHead&, std::string_view chunk) -> Status {
        if (reply.body.size() + chunk.size() > kMemoryReplyLimit) {
            return fail("the reply from " + request.url + " is too large");
        }
        reply.body.append(chunk);
        return ok();
    });
    if (!head) {
        return std::unexpected(head.error());
    }
    reply.head = *head;
    return reply;
}

}  // namespace webshell::updater
