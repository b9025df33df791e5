#pragma once
// HttpTransport over the shell's HTTP client (HTTPS only, trust and proxies
// from the environment snapshot).
#include "core/environment.h"
#include "updater/http_transport.h"

namespace webshell::updater {

class NetTransport final : public HttpTransport {
public:
    explicit NetTransport(Environment env) : env_(std::move(env)) {}
    Result<HttpResponseHead> get(const HttpRequest& request, const BodySink& sink) override;

private:
    Environment env_;
};

}  // namespace webshell::updater
