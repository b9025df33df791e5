#pragma once
// Per-user directories, resolved by our own rules: an XDG variable counts only
// when it holds an absolute path; otherwise the XDG default under an absolute
// $HOME. With neither, resolution fails (nothing is ever put under the current
// directory).
#include <filesystem>
#include <string>

#include "environment.h"
#include "error.h"

namespace webshell {

class PathResolver {
public:
    PathResolver(Environment env, std::string identifier, std::string product_name, std::filesystem::path executable);

    Result<std::filesystem::path> home_dir() const;
    Result<std::filesystem::path> data_home() const;    // $XDG_DATA_HOME or ~/.local/share
    Result<std::filesystem::path> config_home() const;  // $XDG_CONFIG_HOME or ~/.config
    Result<std::filesystem::path> cache_home() const;   // $XDG_CACHE_HOME or ~/.cache

    Result<std::filesystem::path> app_data_dir() const;    // data_home/identifier
    Result<std::filesystem::path> app_config_dir() const;  // config_home/identifier
    Result<std::filesystem::path> app_cache_dir() const;   // cache_home/identifier
    Result<std::filesystem::path> app_log_dir() const;     // app_data_dir/logs
    // Where bundled files live: $APPDIR/usr/lib/{product} in an application
    // image, /usr/lib/{product} for an installed package, else the executable's directory.
    Result<std::filesystem::path> resource_dir() const;

    const std::filesystem::path& executable() const { return executable_; }
    const std::string& identifier() const { return identifier_; }
    const Environment& environment() const { return env_; }

private:
    Result<std::filesystem::path> xdg_dir(const char* variable, const char* fallback_below_home) const;

    Environment env_;
    std::string identifier_;
    std::string product_name_;
    std::filesystem::path executable_;
};

// The running executable's absolute path, read once from /proc/self/exe.
std::filesystem::path current_executable_path();

}  // namespace webshell
