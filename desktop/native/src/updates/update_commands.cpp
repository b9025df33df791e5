/*
 * Answers the front-end's update calls through the responder that comes with each call. Checking
 * and installing do their whole work before they answer, while the status and last-check calls
 * only read what earlier checks stored. A null answer stands for nothing to report.
 */
#include "updates/update_commands.h"

#include <mutex>
#include <vector>

#include "updates/update_check.h"
#include "updates/update_install.h"
#include "updates/update_state.h"

namespace tarnwick_desktop_lib::updates {

namespace {

// A successful install never answers: the program restarts. Its responder is
// kept here so the page is not told "ended without an answer" meanwhile.
void keep_unanswered_until_restart(webshell::InvokeResponder responder) {
    // Both objects are never destroyed, so the kept responders are not dropped by static
    // destruction at exit either. The mutex guards the list when calls overlap.
    static auto* mutex = new std::mutex();
    static auto* kept = new std::vector<webshell::InvokeResponder>();
    std::lock_guard<std::mutex> lock(*mutex);
    kept->push_back(std::move(responder));
}

}  // namespace

// An offer resolves with its JSON and no update resolves with null; only a failed check rejects.
void check_for_update(webshell::Invoke call) {
    UpdateCheckOutcome outcome = run_update_check(*call.app);
    if (const auto* available = std::get_if<Available>(&outcome)) {
        call.responder.resolve(to_json(available->info));
    } else if (const auto* error = std::get_if<CheckError>(&outcome)) {
        call.responder.reject(error->message);
    } else {
        call.responder.resolve(nullptr);
    }
}

void install_update(webshell::Invoke call) {
    auto installed = install_update_now(*call.app);
    if (!installed) {
        call.responder.reject(installed.error().message);
        return;
    }
    keep_unanswered_until_restart(std::move(call.responder));
}

void desktop_update_status(webshell::Invoke call) {
    // offered_update gives nothing both for missing state and for no offer, so the missing state
    // is caught first and rejected.
    auto state = call.app->try_state<UpdateState>();
    if (!state) {
        call.responder.reject("state not managed for field `state` on command `desktop_update_status`. You must "
                              "call `.manage()` before using this command");
        return;
    }
    auto offered = offered_update(*call.app);
    call.responder.resolve(offered ? to_json(*offered) : webshell::Json(nullptr));
}

void desktop_update_channel(webshell::Invoke call) { call.responder.resolve(kUpdateChannel); }

void desktop_update_last_check(webshell::Invoke call) {
    std::optional<UpdateCheckRecord> record;
    // The record is copied under the lock and sent after its release. A poisoned lock answers
    // null, as if no check had run.
    if (auto guard = last_update_check().lock()) {
        record = **guard;
    }
    call.responder.resolve(record ? to_json(*record) : webshell::Json(nullptr));
}

}  // namespace tarnwick_desktop_lib::updates
