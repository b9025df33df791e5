/*
 * Turns the resolved configuration and data directories into the two lists of paths a reset
 * deletes, without touching the disk itself. build_reset_paths first has check_app_directory
 * approve both directories, then joins the fixed names onto them through collect_reset_paths. A
 * failure at either step comes back as text in place of the lists, so a caller gets both lists or
 * neither.
 */
#include "local_data/reset_paths.h"

#include <cstdio>

#include "app_lock/utf8_text.h"

namespace tarnwick_desktop_lib::local_data {

std::string quoted_name(std::string_view name) {
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up don't compare as negative and end up escaped below;
    // UTF-8 text passes through unchanged.
    for (unsigned char c : name) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buffer[12];
                    std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += "\"";
    return out;
}

bool is_plain_component(std::string_view name) {
    // A "/" has to be refused because joining an absolute name replaces the directory: "/cfg"
    // joined with "/etc" is "/etc".
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

webshell::Status collect_reset_paths(std::vector<std::filesystem::path>& list, const std::filesystem::path& directory,
                                     std::span<const std::string_view> names) {
    // A pass of its own before the first push_back: in a single loop, a bad third name would leave
    // two paths in the list.
    for (std::string_view name : names) {
        if (!is_plain_component(name)) {
            return webshell::fail("Refusing to reset: unsafe path name " + quoted_name(name) + ".");
        }
    }
    for (std::string_view name : names) {
        list.push_back(directory / std::string(name));
    }
    return webshell::ok();
}

webshell::Status check_app_directory(const std::filesystem::path& directory, std::string_view identifier) {
    const std::string& text = directory.native();
    // A trailing "/" leaves an empty last component, which never matches.
    const auto slash = text.rfind('/');
    const std::string_view last =
        slash == std::string::npos ? std::string_view(text) : std::string_view(text).substr(slash + 1);
    const bool absolute = !text.empty() && text.front() == '/';
    if (!absolute || !app_lock::is_valid_utf8(last) || last != identifier) {
        return webshell::fail("Refusing to reset: " + text + " is not Tarnwick's data directory.");
    }
    return webshell::ok();
}

webshell::Result<ResetPaths> build_reset_paths(const std::filesystem::path& config_dir,
                                               const std::filesystem::path& data_dir, std::string_view identifier) {
    for (const auto* directory : {&config_dir, &data_dir}) {
        if (auto checked = check_app_directory(*directory, identifier); !checked) {
            return std::unexpected(checked.error());
        }
    }
    ResetPaths paths;
    // The spans are spelled out because the arrays differ in size and the braced list needs one
    // pair type. data_paths ends up with 6 + 1 + 1 = 8 entries, in this order.
    for (auto [directory, names] : {std::pair{&config_dir, std::span<const std::string_view>(kResetConfigFiles)},
                                    std::pair{&config_dir, std::span<const std::string_view>(kResetConfigDirs)},
                                    std::pair{&data_dir, std::span<const std::string_view>(kResetDataDirs)}}) {
        if (auto collected = collect_reset_paths(paths.data_paths, *directory, names); !collected) {
            return std::unexpected(collected.error());
        }
    }
    if (auto collected = collect_reset_paths(paths.lock_paths, data_dir, kAppLockFiles); !collected) {
        return std::unexpected(collected.error());
    }
    return paths;
}

}  // namespace tarnwick_desktop_lib::local_data
