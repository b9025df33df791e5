#pragma once
// One test's world for the mongosh commands: a private HOME, an App over it
// with the app-lock state loaded (off unless a hash file is written first),
// events delivered inline, and the local HTTPS server serving a copy of the
// test archives.
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/invoke.h"
#include "support/local_https_server.h"
#include "support/scratch_dir.h"

namespace tarnwick_test {

// Served from one directory for the whole test program.
LocalHttpsServer& archive_server();
std::filesystem::path served_dir();
std::string sha256_of(const std::filesystem::path& file);

// A document of the archive list whose linux-x64 member is {url, sha256}.
std::string urls_document(const std::string& url, const std::string& sha256);

struct CommandReply {
    bool success = false;
    webshell::Json value;  // the resolved value, or the rejection text as a string
};

class InstallWorld {
public:
    explicit InstallWorld(bool locked = false);

    webshell::AppHandle app;
    std::filesystem::path data_dir() const { return scratch_ / "home/.local/share/com.tarnwick.app"; }
    std::filesystem::path mongosh_dir() const { return data_dir() / "mongosh"; }
    std::filesystem::path binary() const { return mongosh_dir() / "mongosh"; }
    std::filesystem::path temp_file() const { return mongosh_dir() / "mongosh_download.tmp"; }

    std::vector<webshell::Json> progress_events() const;

    // Runs a command body as the dispatcher would and waits for its answer.
    CommandReply call(void (*body)(webshell::Invoke), std::map<std::string, std::string> extra_env = {});

private:
    ScratchDir scratch_;
    mutable std::mutex mutex_;
    std::vector<webshell::Json> progress_;
};

}  // namespace tarnwick_test
