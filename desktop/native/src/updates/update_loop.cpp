/*
 * Runs update checks on the calling thread, either endlessly with sleeps between them or once for
 * the menu. The check itself publishes and withdraws offers; the loop uses the outcome only to
 * pick its next delay, and the menu check reports the two outcomes without an offer.
 */
#include "updates/update_loop.h"

#include <thread>

#include "core/timings.h"
#include "updates/update_check.h"

namespace tarnwick_desktop_lib::updates {

void background_update_loop(webshell::AppHandle app) {
    std::this_thread::sleep_for(webshell::timing(kFirstCheckDelay));
    while (true) {
        UpdateCheckOutcome outcome = run_update_check(*app);
        bool failed = std::holds_alternative<CheckError>(outcome);
        // The delay starts when the check ends, so a slow check pushes later ones back.
        std::this_thread::sleep_for(webshell::timing(failed ? kRetryAfterErrorDelay : kCheckInterval));
    }
}

void run_menu_update_check(webshell::AppHandle app) {
    UpdateCheckOutcome outcome = run_update_check(*app);
    if (std::holds_alternative<UpToDate>(outcome)) {
        (void)app->events().emit(kUpdateNotAvailableEvent, nullptr);
    } else if (const auto* error = std::get_if<CheckError>(&outcome)) {
        (void)app->events().emit(kUpdateErrorEvent, error->message);
    }
    // An available update has been announced by the check itself.
}

}  // namespace tarnwick_desktop_lib::updates
