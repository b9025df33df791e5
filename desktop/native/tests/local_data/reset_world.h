#pragma once
// A temporary HOME with the per-user directories, and an application handle
// whose main window and browsing data stand in for the GTK shell's. The
// keychain is the real Secret Service of the private test session.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app.h"
#include "support/scratch_dir.h"

namespace tarnwick_test {

// The shell side of a reset: records restarts and browsing-data requests.
class ResetShell : public webshell::App {
public:
    using App::App;

    std::shared_ptr<webshell::Window> get_window(std::string_view label) const override;
    webshell::Status request_restart() override;
    void clear_browsing_data(std::function<void(webshell::Status)> done) override;

    bool has_main_window = true;
    // Without a hold, clearing answers at once with this.
    webshell::Status clear_outcome = webshell::ok();
    // With a hold, clearing waits until release_clear().
    bool hold_clear = false;

    bool wait_for_clear_request(std::chrono::milliseconds limit);
    void release_clear(webshell::Status outcome);
    int restarts() const;
    int clears() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int restarts_ = 0;
    int clears_ = 0;
    std::function<void(webshell::Status)> held_;
};

class ResetWorld {
public:
    // The resolver's identifier may differ from the configured one, which is
    // always "com.tarnwick.app".
    explicit ResetWorld(std::string resolved_identifier = "com.tarnwick.app");
    ~ResetWorld();

    std::filesystem::path config_dir() const { return root_ / "config" / identifier_; }
    std::filesystem::path data_dir() const { return root_ / "data" / identifier_; }
    std::filesystem::path config_home() const { return root_ / "config"; }
    std::filesystem::path data_home() const { return root_ / "data"; }
    const std::filesystem::path& root() const { return root_.path(); }

    std::shared_ptr<ResetShell> app() const { return app_; }

    // Runs a whole reset and waits (bounded) for its outcome.
    webshell::Status reset();
    std::future<webshell::Status> start();

private:
    ScratchDir root_;
    std::string identifier_;
    std::shared_ptr<ResetShell> app_;
};

void write_file(const std::filesystem::path& path, const std::string& text = "x");

// Every audit record with the target "tarnwick_auth" since the test binary began.
std::vector<std::string> audit_records();

}  // namespace tarnwick_test
