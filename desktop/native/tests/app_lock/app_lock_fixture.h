#pragma once
// A private HOME for each test and a plain App whose events are delivered
// inline, so a test sees every app-lock-changed as soon as it is emitted.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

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

// Runs body in a child process without root's power over permission bits
// (the suite may run as root), and answers the child's exit status; -1 when
// the child could not drop its rights or did not exit normally.
inline int run_unprivileged(const std::function<int()>& body) {
    pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0) {
            const uid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
                ::setresuid(nobody, nobody, nobody) != 0) {
                ::_exit(255);
            }
        }
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Lets other users pass through the directories from dir up to the temporary root.
inline void open_for_others(const std::filesystem::path& dir, const std::filesystem::path& root) {
    using std::filesystem::perms;
    for (auto at = dir;; at = at.parent_path()) {
        std::filesystem::permissions(at, perms::owner_all | perms::group_exec | perms::others_exec);
        if (at == root || at == at.parent_path()) {
            break;
        }
    }
}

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
