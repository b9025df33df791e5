#pragma once
// HttpTransport over libcurl (HTTPS only, redirects to HTTPS only).
#include <optional>
#include <string>

#include "updater/http_transport.h"

namespace webshell::updater {

class CurlTransport final : public HttpTransport {
public:
    // ca_file / ca_dir: extra trust roots in place of the system's (SSL_CERT_FILE, SSL_CERT_DIR).
    CurlTransport(std::optional<std::string> ca_file, std::optional<std::string> ca_dir);
    Result<HttpResponseHead> get(const HttpRequest& request, const BodySink& sink) override;

private:
    std::optional<std::string> ca_file_;
    std::optional<std::string> ca_dir_;
};

}  // namespace webshell::updater
