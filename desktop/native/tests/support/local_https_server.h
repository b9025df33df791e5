#pragma once
// The tests' HTTPS server (fixtures/https/https_server.py) on 127.0.0.1 with
// an ephemeral port and a certificate from a CA made for this run only.
// Point SSL_CERT_FILE at ca_file() to trust it.
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/scratch_dir.h"

namespace tarnwick_test {

class LocalHttpsServer {
public:
    // Serves the files of `root`. Throws when the server cannot be started.
    explicit LocalHttpsServer(std::filesystem::path root);
    ~LocalHttpsServer();
    LocalHttpsServer(const LocalHttpsServer&) = delete;
    LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

    int port() const { return port_; }
    // "https://127.0.0.1:{port}" followed by path (which starts with "/").
    std::string url(const std::string& path) const;
    std::filesystem::path ca_file() const { return certs_ / "ca.pem"; }
    // The paths requested so far, in order.
    std::vector<std::string> requests() const;

private:
    ScratchDir certs_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace tarnwick_test
