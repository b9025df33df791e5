/*
 * Registers a link scheme with the desktop and keeps the current link. Registration gathers paths
 * and names from the app, writes the handler entry, and only then runs the two desktop tools,
 * which work on the entry already on disk. The current link comes from a launch's arguments,
 * filtered by link_from_args, and is handed out as JSON. The mutex guards only that link, since
 * the schemes are set once at construction.
 */
#include "deep_link_state.h"

#include <glib.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "desktop_programs.h"
#include "handler_entry.h"
#include "link_rules.h"

namespace webshell::deep_link {

namespace fs = std::filesystem;

Result<SchemeRegistration> SchemeRegistration::for_app(const App& app) {
    auto data_home = app.paths().data_home();
    if (!data_home) {
        return std::unexpected(data_home.error());
    }
    const fs::path& executable = app.paths().executable();
    if (executable.empty()) {
        return fail("the running executable's path is unknown");
    }
    SchemeRegistration where;
    where.applications_dir = *data_home / "applications";
    where.handler_file_name = executable.filename().string() + "-handler.desktop";
    // Inside an AppImage the executable lives in a temporary mount that is gone after exit, so the
    // entry must name the image file itself. The handler's file name still comes from the
    // executable.
    const Environment& env = app.paths().environment();
    where.command_path = env.get_non_empty("APPIMAGE").value_or(executable.string());
    where.entry_name = app.context().config.product_name;
    if (where.entry_name.empty()) {
        where.entry_name = executable.filename().string();
    }
    where.environment = env;
    return where;
}

namespace {
std::optional<std::string> read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return text.str();
}

Status write_text(const fs::path& path, const std::string& text) {
    GError* error = nullptr;
    // Written beside and renamed over, so the desktop never reads half an entry.
    if (!g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), &error)) {
        std::string message = error != nullptr ? error->message : "write failed";
        g_clear_error(&error);
        return fail("could not write " + path.string() + ": " + message);
    }
    return ok();
}
}  // namespace

// Can be repeated: an entry that is already right is not rewritten, but both tools run again, so
// the program becomes the scheme's default handler once more. The first failing step ends the
// registration, and what earlier steps did stays in place.
Status register_scheme(const std::string& scheme, const SchemeRegistration& where) {
    std::error_code error;
    fs::create_directories(where.applications_dir, error);
    if (error) {
        return fail("could not create " + where.applications_dir.string() + ": " + error.message());
    }
    const fs::path entry = where.applications_dir / where.handler_file_name;
    const std::string mime_type = "x-scheme-handler/" + scheme;
    const std::string exec_value = handler_exec_value(where.command_path);

    std::optional<std::string> new_text;
    // Three outcomes: text that cannot be parsed is replaced by a fresh entry, changed text is
    // written back, and an empty inner optional leaves new_text empty so that nothing is written.
    // A file that cannot be read is treated like a missing one.
    if (auto existing = read_text(entry)) {
        auto updated = updated_handler_entry(*existing, exec_value, mime_type);
        new_text = updated ? *updated : new_handler_entry(where.entry_name, exec_value, mime_type);
    } else {
        new_text = new_handler_entry(where.entry_name, exec_value, mime_type);
    }
    if (new_text) {
        if (auto written = write_text(entry, *new_text); !written) {
            return written;
        }
    }
    if (auto ran = run_desktop_program({"update-desktop-database", where.applications_dir.string()}, where.environment);
        !ran) {
        return ran;
    }
    return run_desktop_program({"xdg-mime", "default", where.handler_file_name, mime_type}, where.environment);
}

bool DeepLinkState::accept_launch_args(const std::vector<std::string>& args) {
    auto link = link_from_args(args, schemes_);
    if (!link) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = std::vector<std::string>{*link};
    return true;
}

bool DeepLinkState::accept_args(const std::vector<std::string>& args, EventHub& events) {
    auto link = link_from_args(args, schemes_);
    if (!link) {
        return false;
    }
    {
        // The lock ends with this block, before the event goes out: a listener that asks for the
        // current link during emit then finds the mutex free and already gets the new link.
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = std::vector<std::string>{*link};
    }
    (void)events.emit(kNewUrlEvent, Json::array({*link}));
    return true;
}

// Reading does not use the link up; repeated calls give the same list until another link replaces
// it.
Json DeepLinkState::current_reply() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!current_) {
        return nullptr;
    }
    return Json(*current_);
}

}  // namespace webshell::deep_link
