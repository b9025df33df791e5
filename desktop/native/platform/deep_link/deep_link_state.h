#pragma once
// The deep-link bookkeeping that the application reaches as managed state:
// the configured schemes, the current link, and the registration of a scheme
// with the desktop. Needs no display.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/environment.h"
#include "core/error.h"
#include "core/events.h"

namespace webshell::deep_link {

// Carries a one-element JSON list with the link's text.
inline constexpr const char* kNewUrlEvent = "deep-link://new-url";

// Where and how a scheme is registered on this desktop.
struct SchemeRegistration {
    std::filesystem::path applications_dir;  // "applications" in the user's data directory
    std::string handler_file_name;           // the executable's file name + "-handler.desktop"
    std::string command_path;                // the application image when there is one, else the executable
    std::string entry_name;                  // the product name
    Environment environment;                 // for the desktop's helper programs

    static Result<SchemeRegistration> for_app(const App& app);
};

// Writes or updates the handler entry for the scheme, then runs
// update-desktop-database and `xdg-mime default`. A helper program that
// cannot be started is an error.
Status register_scheme(const std::string& scheme, const SchemeRegistration& where);

class DeepLinkState {
public:
    explicit DeepLinkState(std::optional<std::vector<std::string>> schemes) : schemes_(std::move(schemes)) {}

    // Nothing when no deep-link settings exist.
    const std::optional<std::vector<std::string>>& schemes() const { return schemes_; }

    // The program's own arguments: a link becomes the current link and is not
    // emitted, since nothing listens yet; the page asks for it with get_current.
    bool accept_launch_args(const std::vector<std::string>& args);

    // A later launch's arguments (program path first): a link becomes the
    // current link and is emitted as kNewUrlEvent; every other list is ignored.
    bool accept_args(const std::vector<std::string>& args, EventHub& events);

    // The answer of get_current: the current link's URL list, or null.
    Json current_reply() const;

private:
    std::optional<std::vector<std::string>> schemes_;
    mutable std::mutex mutex_;
    std::optional<std::vector<std::string>> current_;
};

}  // namespace webshell::deep_link
