/*
 * Replaces a binary by renaming the new file over it, so the path leads to either the old file or
 * the complete new one.
 */
#include "shell_module/binary_replace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarnwick_desktop_lib::shell_module {

namespace fs = std::filesystem;

// For example, ENOENT gives "No such file or directory (os error 2)".
std::string errno_message(int error) { return std::strerror(error) + std::string(" (os error ") + std::to_string(error) + ")"; }

fs::path staging_path_for(const fs::path& binary_path) {
    fs::path staged = binary_path;
    // Appends to the file name without a separator: "/opt/tool" becomes "/opt/tool.partial".
    staged += ".partial";
    return staged;
}

webshell::Status move_into_place(const fs::path& staged, const fs::path& binary_path) {
    if (std::rename(staged.c_str(), binary_path.c_str()) == 0) {
        return webshell::ok();
    }
    if (errno != EXDEV) {
        return webshell::fail(errno_message(errno));
    }
    // In the same directory as the target, so the second rename doesn't cross file systems.
    const fs::path sibling = staging_path_for(binary_path);
    std::error_code error;
    fs::copy_file(staged, sibling, fs::copy_options::overwrite_existing, error);
    if (error) {
        fs::remove(sibling, error);
        return webshell::fail(error.message());
    }
    if (std::rename(sibling.c_str(), binary_path.c_str()) != 0) {
        // Saved first, because the removal may change errno.
        const int saved = errno;
        fs::remove(sibling, error);
        return webshell::fail(errno_message(saved));
    }
    return webshell::ok();
}

}  // namespace tarnwick_desktop_lib::shell_module
