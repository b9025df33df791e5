#pragma once
// The outcome of one update check and the in-memory record of the last one.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/events.h"
#include "core/poisonable_mutex.h"
#include "updates/update_state.h"

namespace tarnwick_desktop_lib::updates {

struct UpToDate {};
struct Available {
    UpdateInfo info;
};
struct CheckError {
    std::string message;
};
using UpdateCheckOutcome = std::variant<UpToDate, Available, CheckError>;

struct UpdateCheckRecord {
    uint64_t checked_at = 0;  // milliseconds since the Unix epoch
    std::string outcome;      // "upToDate", "available" or "error"
    std::optional<std::string> available_version;
    std::optional<std::string> error;
};

// Keys in this order: checkedAt, outcome, availableVersion, error.
webshell::Json to_json(const UpdateCheckRecord& record);

// The process-wide record; none until the first check finishes.
webshell::PoisonableMutex<std::optional<UpdateCheckRecord>>& last_update_check();

// The record of an outcome at the given time.
UpdateCheckRecord record_for(const UpdateCheckOutcome& outcome, uint64_t checked_at);
// Replaces the last record (unless its lock is poisoned).
void remember_check(const UpdateCheckOutcome& outcome);

}  // namespace tarnwick_desktop_lib::updates
