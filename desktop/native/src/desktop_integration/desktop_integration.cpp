/*
 * Installs a running application image's desktop entry and icons into the user's data home.
 * install_appimage_desktop_entry takes its input from the environment, finds and reads an entry
 * under APPDIR, rewrites it to start APPIMAGE, and stops if the installed copy already has that
 * text. Otherwise it copies the icons, writes the entry and then runs the two cache refresh
 * programs, which need the new files in place. Reading and directory failures become empty results
 * or an outcome value rather than exceptions from the file system calls.
 * desktop_integration_thread is the wrapper that runs this away from its caller.
 */
#include "desktop_integration/desktop_integration.h"

#include <glib.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "core/paths.h"
#include "deep_link/desktop_programs.h"
#include "desktop_integration/appimage_entry.h"

#ifdef TARNWICK_TEST_BUILD
#include "core/console.h"
#endif

namespace tarnwick_desktop_lib::desktop_integration {

namespace fs = std::filesystem;

namespace {

// The part after the last "." of a name that does not begin with that dot.
bool has_extension(const fs::path& path, std::string_view extension) {
    std::string name = path.filename().string();
    // For "tarnwick.desktop" the last dot is at index 8 and the rest is "desktop". For ".desktop"
    // it is at index 0, so the name counts as hidden, without an extension.
    size_t dot = name.rfind('.');
    return dot != std::string::npos && dot != 0 && std::string_view(name).substr(dot + 1) == extension;
}

// Directory entries in the order the file system lists them; an unlistable
// directory counts as empty and unreadable entries are skipped.
std::vector<fs::directory_entry> listing(const fs::path& dir) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    fs::directory_iterator it(dir, error);
    if (error) {
        return entries;
    }
    // A failed increment ends the walk, and the entries gathered before it are still returned.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            break;
        }
        entries.push_back(*it);
    }
    return entries;
}

// The image's root is searched before usr/share/applications, and the first match in listing order
// wins, so with several entries in one directory the choice depends on the file system.
std::optional<fs::path> find_source_entry(const fs::path& appdir) {
    for (const fs::path& dir : {appdir, appdir / "usr/share/applications"}) {
        for (const auto& entry : listing(dir)) {
            if (has_extension(entry.path(), "desktop")) {
                return entry.path();
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> read_utf8(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    std::string text = buffer.str();
    // With an explicit length, g_utf8_validate also rejects an embedded NUL byte. An empty file is
    // valid and gives an empty string, which differs from nullopt.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return std::nullopt;
    }
    return text;
}

// Every png, svg and xpm of APPDIR's hicolor theme, at the same relative place.
void copy_icons(const fs::path& appdir, const fs::path& icon_theme) {
    // With size directory "48x48", an icon "a.png" goes from hicolor/48x48/apps to the same path
    // under icon_theme. A size directory without "apps" lists as empty and adds nothing.
    for (const auto& size_dir : listing(appdir / "usr/share/icons/hicolor")) {
        for (const auto& icon : listing(size_dir.path() / "apps")) {
            std::error_code error;
            if (!icon.is_regular_file(error) ||
                !(has_extension(icon.path(), "png") || has_extension(icon.path(), "svg") ||
                  has_extension(icon.path(), "xpm"))) {
                continue;
            }
            fs::path target_dir = icon_theme / size_dir.path().filename() / "apps";
            // Failures skip one icon and are not reported, so a missing icon does not stop the
            // entry from being installed.
            fs::create_directories(target_dir, error);
            if (error) {
                continue;
            }
            fs::copy_file(icon.path(), target_dir / icon.path().filename(), fs::copy_options::overwrite_existing,
                          error);
        }
    }
}

bool write_entry(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the check flushes the buffer, so a full disk shows in the stream state. A
    // failed open also ends here as false, since the later operations leave the fail state set.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

DesktopIntegration install_appimage_desktop_entry(const webshell::Environment& env) {
    auto image = env.get("APPIMAGE");
    auto appdir = env.get("APPDIR");
    if (!image || !appdir) {
        return DesktopIntegration::NotAnImage;
    }
    // An absolute XDG_DATA_HOME, else an absolute HOME's ".local/share"; an
    // empty or relative HOME would put the entry under the current directory.
    auto data_home = webshell::PathResolver(env, "", "", "").data_home();
    if (!data_home) {
        return DesktopIntegration::NoDataHome;
    }
    auto source = find_source_entry(*appdir);
    if (!source) {
        return DesktopIntegration::NoSourceEntry;
    }
    auto source_text = read_utf8(*source);
    if (!source_text) {
        return DesktopIntegration::NoSourceEntry;
    }
    const fs::path applications = *data_home / "applications";
    // The installed file keeps the source's file name, so a later run finds and compares the same
    // file.
    const fs::path installed = applications / source->filename();
    const std::string text = rewrite_appimage_entry(*source_text, *image);
    // A missing, unreadable or non-UTF-8 installed entry gives nullopt and counts as different, so
    // it is written anew.
    if (auto current = read_utf8(installed); current && *current == text) {
        return DesktopIntegration::Unchanged;
    }

    const fs::path icon_theme = *data_home / "icons/hicolor";
    // The icons go before the entry because the entry's text is what the next run compares. If
    // writing it fails, the text will normally still differ and the next run repeats both steps.
    copy_icons(*appdir, icon_theme);

    std::error_code error;
    fs::create_directories(applications, error);
    if (error || !write_entry(installed, text)) {
        return DesktopIntegration::WriteFailed;
    }
    (void)webshell::deep_link::run_desktop_program({"update-desktop-database", applications.string()}, env);
    (void)webshell::deep_link::run_desktop_program({"gtk-update-icon-cache", "-f", "-t", icon_theme.string()}, env);
    return DesktopIntegration::Installed;
}

void desktop_integration_thread(webshell::AppHandle app) {
    webshell::Environment env = app->paths().environment();
    // The environment is held by value, so this thread can give up its app handle before the file
    // work and the external programs, and does not keep the app alive during them.
    app.reset();
    [[maybe_unused]] DesktopIntegration outcome = install_appimage_desktop_entry(env);
#ifdef TARNWICK_TEST_BUILD
    // Indexed by the enumerator's value, so the names must stay in the order of
    // DesktopIntegration: Unchanged is 3 and gives "unchanged".
    constexpr const char* kNames[] = {"not an image", "no data home",  "no source entry",
                                      "unchanged",    "write failed", "installed"};
    if (outcome != DesktopIntegration::NotAnImage) {
        webshell::print_line(std::string("[TEST] desktop integration: ") + kNames[static_cast<int>(outcome)]);
    }
#endif
}

}  // namespace tarnwick_desktop_lib::desktop_integration
