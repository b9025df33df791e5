#pragma once
// The update currently offered to the user.
#include <optional>
#include <string>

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
};

// Keys in this order: currentVersion, version, notes, pubDate, mandatory, canSelfInstall.
webshell::Json to_json(const UpdateInfo& info);

// Managed state; registered at start-up holding none.
struct UpdateState {
    webshell::PoisonableMutex<std::optional<UpdateInfo>> offered;
};

}  // namespace tarnwick_desktop_lib::updates
