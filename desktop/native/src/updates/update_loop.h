#pragma once
// The update checks that run on threads of their own (implemented by the updates module).
#include "core/app.h"
#include "core/timings.h"

namespace tarnwick_desktop_lib::updates {

inline constexpr webshell::TimingKey kFirstCheckDelay{"updates.first_check_delay", std::chrono::seconds(90)};
inline constexpr webshell::TimingKey kCheckInterval{"updates.check_interval", std::chrono::seconds(86400)};
inline constexpr webshell::TimingKey kRetryAfterErrorDelay{"updates.retry_after_error", std::chrono::seconds(300)};

inline constexpr const char* kUpdateNotAvailableEvent = "update-not-available";
inline constexpr const char* kUpdateErrorEvent = "update-error";

// First check after 90 s, then every 86400 s, or 300 s after a failed check.
[[noreturn]] void background_update_loop(webshell::AppHandle app);
// One check started from the menu; reports "update-not-available" or "update-error".
void run_menu_update_check(webshell::AppHandle app);

}  // namespace tarnwick_desktop_lib::updates
