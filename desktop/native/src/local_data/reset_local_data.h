#pragma once
// "Reset local data": removes everything the program and its backend keep on
// this computer, the app lock last, and restarts the program as on a first
// run. It is the way out of a forgotten master password, so it runs whether
// or not the program is locked.
#include <functional>

#include "core/app.h"
#include "core/error.h"
#include "core/invoke.h"
#include "core/timings.h"

namespace tarnwick_desktop_lib::local_data {

// Lets a closing backend let go of its files before they are deleted.
inline constexpr webshell::TimingKey kStopSettle{"local_data.stop_settle", std::chrono::milliseconds(300)};
// Between removing the app lock and the restart.
inline constexpr webshell::TimingKey kRestartDelay{"local_data.restart_delay", std::chrono::milliseconds(1500)};

inline constexpr const char* kAlreadyRunningText = "A reset is already in progress.";
inline constexpr const char* kFoldersNotFoundPrefix = "Couldn't find Tarnwick's data folders: ";
inline constexpr const char* kDataNotDeletedPrefix =
    "Some local data couldn't be deleted, so the reset stopped and the app lock was kept. Quit other programs that "
    "may be using Tarnwick's files, then try again. Not deleted: ";
inline constexpr const char* kWorkspaceNotClearedText =
    "Your saved workspace (open tabs and query drafts) couldn't be cleared, so the reset stopped and the app lock "
    "was kept. Try the reset again.";
inline constexpr const char* kSignInNotRemovedText =
    "Your saved sign-in couldn't be removed from the system keychain, so the reset stopped and the app lock was "
    "kept. Make sure the keychain is unlocked and Tarnwick may use it, then try the reset again.";
inline constexpr const char* kLockNotRemovedPrefix =
    "Local data was deleted, but the app lock couldn't be removed. Try the reset again. Not deleted: ";

// Runs the whole reset as tasks on the shared runtime and calls done once:
// ok after the restart was asked for, or the failure text. Returns at once.
void start_reset(webshell::AppHandle app, std::function<void(webshell::Status)> done);

// The command: no arguments; resolves null or rejects with the reset's text.
void reset_local_data(webshell::Invoke call);

}  // namespace tarnwick_desktop_lib::local_data
