/*
 * Flattens the outcome of a check into a record with a wall-clock time and keeps the latest one in
 * a process-wide slot behind a lock. Each new record replaces the one before, so there is no list
 * of past checks.
 */
#include "updates/update_check_record.h"

#include <chrono>

#include "updates/json_text.h"

namespace tarnwick_desktop_lib::updates {

namespace {

uint64_t now_millis() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    // A clock set before 1970 gives a negative count, which the cast would turn into a huge
    // number.
    return millis < 0 ? 0 : static_cast<uint64_t>(millis);
}


}  // namespace

webshell::Json to_json(const UpdateCheckRecord& record) {
    webshell::Json json = webshell::Json::object();
    json["checkedAt"] = record.checked_at;
    json["outcome"] = record.outcome;
    json["availableVersion"] = text_or_null(record.available_version);
    json["error"] = text_or_null(record.error);
    return json;
}

webshell::PoisonableMutex<std::optional<UpdateCheckRecord>>& last_update_check() {
    // Never destroyed: threads still running at exit may record a check.
    static auto* record = new webshell::PoisonableMutex<std::optional<UpdateCheckRecord>>();
    return *record;
}

// The time is a parameter, so the result depends on the arguments alone. The version is set only
// for an available update, the error only for a failed check.
UpdateCheckRecord record_for(const UpdateCheckOutcome& outcome, uint64_t checked_at) {
    UpdateCheckRecord record;
    record.checked_at = checked_at;
    if (std::holds_alternative<UpToDate>(outcome)) {
        record.outcome = "upToDate";
    } else if (const auto* available = std::get_if<Available>(&outcome)) {
        record.outcome = "available";
        record.available_version = available->info.version;
    } else {
        record.outcome = "error";
        // The other two alternatives are ruled out above; a fourth one added to the variant would
        // make this throw.
        record.error = std::get<CheckError>(outcome).message;
    }
    return record;
}

void remember_check(const UpdateCheckOutcome& outcome) {
    UpdateCheckRecord record = record_for(outcome, now_millis());
    if (auto guard = last_update_check().lock()) {
        **guard = std::move(record);
    }
}

}  // namespace tarnwick_desktop_lib::updates
