#pragma once
// Real pieces for the update tests: temporary directories, child programs,
// the local HTTPS update server, minisign key pairs made by the real minisign,
// and an application handle that records events and restart requests.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app.h"

namespace update_test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Runs a program found on PATH and waits; its exit status, or -1 when it could not start or was killed.
int run_program(const std::vector<std::string>& argv);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);
std::string base64_encode(std::string_view bytes);

struct Route {
    int status = 200;
    std::optional<std::string> file;  // a file in the server's directory
    std::string body;
    std::string content_type = "application/octet-stream";
    std::optional<size_t> truncate_to;
    bool no_length = false;
};

// tests/updater/support/update_server.py on 127.0.0.1 with a test CA of its own.
class UpdateServer {
public:
    UpdateServer();
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    std::string origin() const;  // "https://127.0.0.1:{port}"
    std::string url(const std::string& path) const { return origin() + path; }
    std::filesystem::path ca_file() const { return dir_.path() / "ca.pem"; }
    const std::filesystem::path& dir() const { return dir_.path(); }

    void set_route(const std::string& path, const Route& route);
    void clear_routes();
    // Every request so far: path and headers.
    std::vector<nlohmann::json> requests() const;

private:
    void write_routes();
    TempDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::map<std::string, Route> routes_;
};

// A minisign key pair made by `minisign -G -W` for this test only.
class MinisignKeys {
public:
    explicit MinisignKeys(const std::filesystem::path& dir, const std::string& name = "key");
    // The configured form: Base64 of the whole public key file.
    std::string pubkey_setting() const;
    // Signs file and answers the signature file's text.
    std::string sign(const std::filesystem::path& file, bool legacy = false,
                     const std::string& trusted_comment = "timestamp:1 file:image") const;

private:
    std::filesystem::path public_file_;
    std::filesystem::path secret_file_;
};

struct RecordedEvent {
    std::string name;
    webshell::Json payload;
};

// A plain application handle (no windows) that delivers events at once and records them.
class RecordingApp : public webshell::App {
public:
    static std::shared_ptr<RecordingApp> make(webshell::Environment env, nlohmann::json updater_settings,
                                              std::string version = "1.2.20");

    RecordingApp(std::shared_ptr<const webshell::GeneratedContext> context, webshell::PathResolver paths,
                 std::shared_ptr<webshell::EventHub> events);

    webshell::Status request_restart() override;
    int restarts() const;
    std::vector<RecordedEvent> events_named(const std::string& name) const;
    std::vector<RecordedEvent> all_events() const;

private:
    mutable std::mutex mutex_;
    std::vector<RecordedEvent> events_;
    int restarts_ = 0;
};

// An environment with PATH = fake_bin first, then the system's.
webshell::Environment test_environment(const std::optional<std::filesystem::path>& fake_bin,
                                       const std::optional<std::filesystem::path>& ca_file);

}  // namespace update_test
