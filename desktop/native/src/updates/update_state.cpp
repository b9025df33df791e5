/*
 * Holds the single offered update in managed state behind a lock and broadcasts when it is
 * published or withdrawn. Each function copes with state that is not registered or a poisoned lock
 * by skipping the stored value.
 */
#include "updates/update_state.h"

#include "updates/json_text.h"

namespace tarnwick_desktop_lib::updates {

webshell::Json to_json(const UpdateInfo& info) {
    webshell::Json json = webshell::Json::object();
    json["currentVersion"] = info.current_version;
    json["version"] = info.version;
    json["notes"] = text_or_null(info.notes);
    json["pubDate"] = text_or_null(info.pub_date);
    json["mandatory"] = info.mandatory;
    json["canSelfInstall"] = info.can_self_install;
    return json;
}

void publish_update_available(webshell::App& app, const UpdateInfo& info) {
    if (auto state = app.try_state<UpdateState>()) {
        if (auto guard = state->offered.lock()) {
            **guard = info;
        }
    }
    (void)app.events().emit(kUpdateAvailableEvent, to_json(info));
}

void clear_available_update(webshell::App& app) {
    auto state = app.try_state<UpdateState>();
    if (!state) {
        return;
    }
    // Carries the answer out of the locked scope, so the event is emitted after the lock is
    // released. It stays false when the lock is poisoned, and then no event goes out.
    bool had_offer = false;
    if (auto guard = state->offered.lock()) {
        had_offer = (*guard)->has_value();
        (*guard)->reset();
    }
    if (had_offer) {
        (void)app.events().emit(kUpdateClearedEvent, nullptr);
    }
}

std::optional<UpdateInfo> offered_update(webshell::App& app) {
    auto state = app.try_state<UpdateState>();
    if (!state) {
        return std::nullopt;
    }
    auto guard = state->offered.lock();
    if (!guard) {
        return std::nullopt;
    }
    // The copy is made while the guard is still held.
    return **guard;
}

}  // namespace tarnwick_desktop_lib::updates
