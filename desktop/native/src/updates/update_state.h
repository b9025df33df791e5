#pragma once
// The update currently offered to the user.
#include <optional>
#include <string>

#include "core/app.h"
#include "core/events.h"
#include "core/poisonable_mutex.h"

namespace tarnwick_desktop_lib::updates {

struct UpdateInfo {
    std::string current_version;
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    bool mandatory = false;
    bool can_self_install = false;

    friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

// Keys in this order: currentVersion, version, notes, pubDate, mandatory, canSelfInstall.
webshell::Json to_json(const UpdateInfo& info);

// Managed state; registered at start-up holding none.
struct UpdateState {
    webshell::PoisonableMutex<std::optional<UpdateInfo>> offered;
};

inline constexpr const char* kUpdateAvailableEvent = "desktop-update-available";
inline constexpr const char* kUpdateClearedEvent = "desktop-update-cleared";

// Stores info as the offered update (unless the lock is poisoned) and always
// broadcasts "desktop-update-available", outside the lock.
void publish_update_available(webshell::App& app, const UpdateInfo& info);
// Withdraws the offered update; "desktop-update-cleared" only when one was on offer.
void clear_available_update(webshell::App& app);
// A copy of the offered update; nothing also when the lock is poisoned or the state is not registered.
std::optional<UpdateInfo> offered_update(webshell::App& app);

}  // namespace tarnwick_desktop_lib::updates
