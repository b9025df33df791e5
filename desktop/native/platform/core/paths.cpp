/*
 * Resolves per-user and resource directories from the environment, an identifier, a product name
 * and the executable's path. The application directories are built in layers: xdg_dir picks a base
 * from a variable or from HOME, and joined appends a child or passes the error on. Paths are only
 * computed here; no directory is created or checked for existence.
 */
#include "paths.h"

#include <system_error>

namespace webshell {

namespace fs = std::filesystem;

PathResolver::PathResolver(Environment env, std::string identifier, std::string product_name, fs::path executable)
    : env_(std::move(env)),
      identifier_(std::move(identifier)),
      product_name_(std::move(product_name)),
      executable_(std::move(executable)) {}

Result<fs::path> PathResolver::home_dir() const {
    auto home = env_.get_non_empty("HOME");
    if (!home || !fs::path(*home).is_absolute()) {
        return fail("could not resolve the home directory: HOME is not an absolute path");
    }
    return fs::path(*home);
}

Result<fs::path> PathResolver::xdg_dir(const char* variable, const char* fallback_below_home) const {
    // A relative value is treated like an unset one: XDG_CACHE_HOME="tmp" with HOME="/home/u"
    // gives /home/u/.cache. HOME is not consulted when the variable is usable.
    if (auto value = env_.get_non_empty(variable); value && fs::path(*value).is_absolute()) {
        return fs::path(*value);
    }
    auto home = home_dir();
    if (!home) {
        return std::unexpected(home.error());
    }
    return *home / fallback_below_home;
}

Result<fs::path> PathResolver::data_home() const { return xdg_dir("XDG_DATA_HOME", ".local/share"); }
Result<fs::path> PathResolver::config_home() const { return xdg_dir("XDG_CONFIG_HOME", ".config"); }
Result<fs::path> PathResolver::cache_home() const { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

namespace {
// g++ 12's std::expected has no transform(); this is the one place we need it.
Result<fs::path> joined(Result<fs::path> base, const fs::path& child) {
    if (!base) {
        return base;
    }
    // The child must be relative, because appending an absolute path would replace the base.
    return *base / child;
}
}  // namespace

Result<fs::path> PathResolver::app_data_dir() const { return joined(data_home(), identifier_); }
Result<fs::path> PathResolver::app_config_dir() const { return joined(config_home(), identifier_); }
Result<fs::path> PathResolver::app_cache_dir() const { return joined(cache_home(), identifier_); }
Result<fs::path> PathResolver::app_log_dir() const { return joined(app_data_dir(), "logs"); }

Result<fs::path> PathResolver::resource_dir() const {
    // Both variables must be usable; otherwise the executable's location decides.
    if (env_.get_non_empty("APPIMAGE")) {
        if (auto appdir = env_.get_non_empty("APPDIR"); appdir && fs::path(*appdir).is_absolute()) {
            return fs::path(*appdir) / "usr/lib" / product_name_;
        }
    }
    if (executable_.empty() || !executable_.has_parent_path()) {
        return fail("could not resolve the resource directory: the executable path is unknown");
    }
    fs::path bin_dir = executable_.parent_path();
    // Exact matches only: /usr/local/bin/app gives /usr/local/lib/{product}, while /opt/x/app
    // gives /opt/x.
    if (bin_dir == "/usr/bin" || bin_dir == "/usr/local/bin") {
        return bin_dir.parent_path() / "lib" / product_name_;
    }
    return bin_dir;
}

fs::path current_executable_path() {
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    // Failure gives an empty path, which resource_dir reports as an error if the resolver was
    // built with it.
    return error ? fs::path() : path;
}

}  // namespace webshell
