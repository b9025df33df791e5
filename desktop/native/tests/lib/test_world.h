#pragma once
// A temporary HOME for one test and an App over it (no windows). Events are
// queued by the hub and delivered when the test calls deliver_events().
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/app.h"
#include "lib/generated_context.h"

namespace tarnwick_desktop_lib::testing {

class TestWorld {
public:
    TestWorld() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-test.XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        home_ = root_ / "home";
        std::filesystem::create_directories(home_);
    }
    ~TestWorld() {
        std::error_code ignored;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;

    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& home() const { return home_; }
    std::filesystem::path data_dir() const { return home_ / ".local/share" / kIdentifier; }
    std::filesystem::path log_dir() const { return data_dir() / "logs"; }

    // An app whose per-user directories lie under this world's HOME (or,
    // with resolvable false, a relative HOME that resolves nothing).
    webshell::AppHandle make_app(bool resolvable = true) {
        // Any request the app makes goes to a closed port on this machine.
        webshell::Environment env(std::map<std::string, std::string>{{"HOME", resolvable ? home_.string() : "home"},
                                                                     {"https_proxy", "http://127.0.0.1:9"}});
        webshell::PathResolver paths(env, kIdentifier, kProductName, "/opt/tarnwick/tarnwick");
        auto context = std::make_shared<const webshell::GeneratedContext>(generate_context(nullptr));
        // Held weakly: a queued delivery holds its hub, so a strong hold here
        // would make a cycle. What threads of the app emit after this world
        // has ended is dropped, as nobody would deliver it.
        auto events = std::make_shared<webshell::EventHub>(
            [weak_queue = std::weak_ptr<Queue>(posted_)](std::function<void()> work) {
                if (auto queue = weak_queue.lock()) {
                    std::lock_guard<std::mutex> lock(queue->mutex);
                    queue->work.push_back(std::move(work));
                }
            });
        return std::make_shared<webshell::App>(context, std::move(paths), events);
    }

    void deliver_events() {
        std::vector<std::function<void()>> work;
        {
            std::lock_guard<std::mutex> lock(posted_->mutex);
            work.swap(posted_->work);
        }
        for (auto& item : work) {
            item();
        }
    }

private:
    std::filesystem::path root_;
    std::filesystem::path home_;
    struct Queue {
        std::mutex mutex;
        std::vector<std::function<void()>> work;
    };
    std::shared_ptr<Queue> posted_ = std::make_shared<Queue>();
};

inline std::string read_file(const std::filesystem::path& path) {
    std::string bytes;
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
            bytes.append(buffer, n);
        }
        std::fclose(in);
    }
    return bytes;
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace tarnwick_desktop_lib::testing
