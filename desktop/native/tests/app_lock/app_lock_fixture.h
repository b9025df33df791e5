#pragma once
// A private HOME for each test and a plain App whose events are delivered
// inline, so a test sees every app-lock-changed as soon as it is emitted.
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/environment.h"
#include "core/events.h"

namespace tarnwick_test {

class TempHome {
public:
    TempHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-applock-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
    }
    ~TempHome() {
        std::error_code ignored;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& path() const { return root_; }
    std::filesystem::path data_dir() const { return root_ / ".local/share/com.tarnwick.app"; }
    std::filesystem::path hash_file() const { return data_dir() / "master_password.hash"; }

private:
    std::filesystem::path root_;
};

// Collects the payloads of one event name.
class EventRecorder {
public:
    void record(const webshell::Json& payload) {
        std::lock_guard<std::mutex> lock(mutex_);
        payloads_.push_back(payload);
    }
    std::vector<webshell::Json> payloads() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return payloads_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<webshell::Json> payloads_;
};

inline webshell::AppHandle make_app(std::map<std::string, std::string> env) {
    auto events = std::make_shared<webshell::EventHub>([](std::function<void()> deliver) { deliver(); });
    return std::make_shared<webshell::App>(
        std::make_shared<webshell::GeneratedContext>(),
        webshell::PathResolver(webshell::Environment(std::move(env)), "com.tarnwick.app", "Tarnwick",
                               "/opt/tarnwick/tarnwick"),
        std::move(events));
}

inline webshell::AppHandle make_app(const TempHome& home) { return make_app({{"HOME", home.path().string()}}); }

}  // namespace tarnwick_test
