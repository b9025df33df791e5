#pragma once
// A temporary directory tree of the test's own, removed at the end, with an
// environment whose HOME and XDG directories point inside it, so the real
// desktop tools (update-desktop-database, xdg-mime) never touch the user's files.
#include <glib.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/environment.h"

namespace tarnwick_test {

class TempWorld {
public:
    TempWorld() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-dl-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        std::filesystem::create_directories(root_ / "home");
        std::filesystem::create_directories(root_ / "config");
    }
    ~TempWorld() {
        std::error_code ignored;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    TempWorld(const TempWorld&) = delete;
    TempWorld& operator=(const TempWorld&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path home() const { return root_ / "home"; }

    // The process environment with HOME, XDG_CONFIG_HOME and XDG_DATA_HOME inside the world.
    webshell::Environment environment() const {
        return webshell::Environment::from_process()
            .with("HOME", home().string())
            .with("XDG_CONFIG_HOME", (root_ / "config").string())
            .with("XDG_DATA_HOME", (root_ / "data").string())
            .without("XDG_CURRENT_DESKTOP")
            .without("DESKTOP_SESSION");
    }

private:
    std::filesystem::path root_;
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Runs a program with env and answers its standard output.
inline std::string output_of(const std::vector<std::string>& argv, const webshell::Environment& env) {
    std::vector<char*> args;
    std::vector<std::string> owned_args = argv;
    for (auto& arg : owned_args) {
        args.push_back(arg.data());
    }
    args.push_back(nullptr);
    std::vector<std::string> owned_env = env.to_envp();
    std::vector<char*> envp;
    for (auto& var : owned_env) {
        envp.push_back(var.data());
    }
    envp.push_back(nullptr);
    gchar* out = nullptr;
    g_spawn_sync(nullptr, args.data(), envp.data(), G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr, nullptr,
                 nullptr);
    std::string text = out != nullptr ? out : "";
    g_free(out);
    return text;
}

}  // namespace tarnwick_test
