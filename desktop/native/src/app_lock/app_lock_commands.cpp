/*
 * Carries out the app-lock requests and answers each caller. A handler decodes its arguments,
 * sends a blocking body to the pool and waits; the body finds the registered state, takes the
 * mutex and makes its tests. Where the setting changes, the hash file is written or removed before
 * memory is updated, so a file error leaves the in-memory state as it was. Events go out only
 * after the body has returned and dropped its guard.
 */
#include "app_lock/app_lock_commands.h"

#include "app_lock/backend_after_unlock.h"
#include "app_lock/blocking_call.h"
#include "app_lock/hash_file.h"
#include "app_lock/master_password.h"
#include "core/log.h"

namespace tarnwick_desktop_lib::app_lock {
namespace {

// Success carries a non-null pointer, so callers may write **state without another test. A request
// that arrives before the state is registered gets the "still starting" sentence.
webshell::Result<std::shared_ptr<AppLockState>> registered_state(webshell::App& app) {
    auto state = app.try_state<AppLockState>();
    if (!state) {
        return webshell::fail(kStillStartingText);
    }
    return state;
}

void reject(const webshell::Invoke& call, const webshell::Error& error) { call.responder.reject(error.message); }

// Runs a state-changing body and, when it succeeded, announces the new status.
template <class F>
void run_changing_command(webshell::Invoke& call, F body) {
    auto app = call.app;
    webshell::Status outcome = wait_for_blocking([app, body] { return body(*app); }, kUnavailableText);
    if (!outcome) {
        reject(call, outcome.error());
        return;
    }
    // The body's guard is gone by now, which matters because this call takes the same mutex again
    // to read the status it sends.
    emit_app_lock_changed(*app);
    call.responder.resolve(nullptr);
}

}  // namespace

webshell::Result<AppLockStatus> app_lock_status_blocking(webshell::App& app) {
    auto state = registered_state(app);
    if (!state) {
        return std::unexpected(state.error());
    }
    return current_lock_status(**state);
}

webshell::Status app_lock_enable_blocking(webshell::App& app, const std::string& password) {
    auto state = registered_state(app);
    if (!state) {
        return std::unexpected(state.error());
    }
    auto guard = lock_app_lock_state(**state);
    if (!guard) {
        return std::unexpected(guard.error());
    }
    AppLockData& data = **guard;
    // Only Off may be switched on. Unreadable counts as on, so a damaged hash file cannot be
    // replaced by simply enabling the lock with a new password.
    if (!std::holds_alternative<StoredHashOff>(data.stored_hash)) {
        return webshell::fail(kAlreadyOnText);
    }
    if (auto valid = validate_new_password(password); !valid) {
        return valid;
    }
    // Hashing runs with the mutex held. A second enable that arrives meanwhile waits, then finds
    // the lock on and fails the test above.
    auto phc = hash_master_password(password, (*state)->new_hash_params);
    if (!phc) {
        return std::unexpected(phc.error());
    }
    auto path = hash_file_path(**state);
    if (!path) {
        return std::unexpected(path.error());
    }
    // The file comes first: if writing fails, memory still says Off and agrees with what the next
    // start would read.
    if (auto written = write_hash_file(*path, *phc); !written) {
        return written;
    }
    data.stored_hash = StoredHashOn{*phc};
    // Whoever has just chosen the password stays unlocked for this run; the lock first bites at
    // the next start. Counters left from an earlier password are cleared with it.
    data.unlocked = true;
    data.failed_attempts = 0;
    data.locked_until.reset();
    return webshell::ok();
}

webshell::Status app_lock_disable_blocking(webshell::App& app, const std::string& current_password) {
    auto state = registered_state(app);
    if (!state) {
        return std::unexpected(state.error());
    }
    // One reading of the clock, taken before waiting for the mutex, serves the whole operation.
    const auto now = (*state)->clock();
    auto guard = lock_app_lock_state(**state);
    if (!guard) {
        return std::unexpected(guard.error());
    }
    AppLockData& data = **guard;
    // Unreadable passes the "is it on" half of this test but is loaded as locked, so it is refused
    // here with the locked sentence.
    if (auto allowed = require_lock_on_and_unlocked(data); !allowed) {
        return allowed;
    }
    // Being unlocked is not enough to turn the lock off: the current password must be given again,
    // and the file stays until it has been verified.
    if (auto verified = verify_master_password(data, current_password, now); !verified) {
        return verified;
    }
    auto path = hash_file_path(**state);
    if (!path) {
        return std::unexpected(path.error());
    }
    // A file that is already gone counts as removed, so the lock can still be turned off after the
    // file was deleted by other means.
    if (auto removed = remove_hash_file(*path); !removed) {
        return removed;
    }
    data.stored_hash = StoredHashOff{};
    data.unlocked = true;
    return webshell::ok();
}

webshell::Status app_lock_change_blocking(webshell::App& app, const std::string& current_password,
                                          const std::string& new_password) {
    auto state = registered_state(app);
    if (!state) {
        return std::unexpected(state.error());
    }
    const auto now = (*state)->clock();
    auto guard = lock_app_lock_state(**state);
    if (!guard) {
        return std::unexpected(guard.error());
    }
    AppLockData& data = **guard;
    if (auto allowed = require_lock_on_and_unlocked(data); !allowed) {
        return allowed;
    }
    // Judged before the current password, so a badly formed new one never costs an attempt.
    if (auto valid = validate_new_password(new_password); !valid) {
        return valid;
    }
    if (auto verified = verify_master_password(data, current_password, now); !verified) {
        return verified;
    }
    // Compared only once the current password has been verified, so this answer never tells a
    // caller with a wrong password that the two match.
    if (new_password == current_password) {
        return webshell::fail(kSamePasswordText);
    }
    // The new hash takes its cost from new_hash_params, not from the old string, so changing the
    // password also replaces older cost settings.
    auto phc = hash_master_password(new_password, (*state)->new_hash_params);
    if (!phc) {
        return std::unexpected(phc.error());
    }
    auto path = hash_file_path(**state);
    if (!path) {
        return std::unexpected(path.error());
    }
    if (auto written = write_hash_file(*path, *phc); !written) {
        return written;
    }
    // The run is known to be unlocked from the test above, so the flag needs no change.
    data.stored_hash = StoredHashOn{*phc};
    return webshell::ok();
}

webshell::Result<bool> app_lock_unlock_blocking(webshell::App& app, const std::string& password) {
    auto state = registered_state(app);
    if (!state) {
        return std::unexpected(state.error());
    }
    const auto now = (*state)->clock();
    auto guard = lock_app_lock_state(**state);
    if (!guard) {
        return std::unexpected(guard.error());
    }
    AppLockData& data = **guard;
    // With no lock, or in a run already unlocked, the answer is false before the password is
    // looked at. A repeated request therefore succeeds whatever it carries and costs no attempt.
    if (std::holds_alternative<StoredHashOff>(data.stored_hash) || data.unlocked) {
        return false;
    }
    if (auto verified = verify_master_password(data, password, now); !verified) {
        return std::unexpected(verified.error());
    }
    // Only memory changes. The next start builds its state from the file again and begins locked.
    data.unlocked = true;
    return true;
}

void app_lock_status(webshell::Invoke call) {
    auto app = call.app;
    // Even a plain status read goes to the pool, since it may have to wait for the mutex while
    // another request is hashing.
    auto status = wait_for_blocking([app] { return app_lock_status_blocking(*app); }, kUnavailableText);
    if (!status) {
        reject(call, status.error());
        return;
    }
    call.responder.resolve(serialize_app_lock_status(*status));
}

void app_lock_enable(webshell::Invoke call) {
    auto password = webshell::decode_string_arg(call, "password");
    if (!password) {
        reject(call, password.error());
        return;
    }
    run_changing_command(call, [password = *password](webshell::App& app) {
        return app_lock_enable_blocking(app, password);
    });
}

void app_lock_disable(webshell::Invoke call) {
    auto current = webshell::decode_string_arg(call, "currentPassword");
    if (!current) {
        reject(call, current.error());
        return;
    }
    run_changing_command(call, [current = *current](webshell::App& app) {
        return app_lock_disable_blocking(app, current);
    });
}

void app_lock_change(webshell::Invoke call) {
    // Both arguments are decoded before any app-lock work starts, so a missing or badly typed one
    // is rejected without touching the state.
    auto current = webshell::decode_string_arg(call, "currentPassword");
    if (!current) {
        reject(call, current.error());
        return;
    }
    auto replacement = webshell::decode_string_arg(call, "newPassword");
    if (!replacement) {
        reject(call, replacement.error());
        return;
    }
    run_changing_command(call, [current = *current, replacement = *replacement](webshell::App& app) {
        return app_lock_change_blocking(app, current, replacement);
    });
}

void app_lock_unlock(webshell::Invoke call) {
    auto password = webshell::decode_string_arg(call, "password");
    if (!password) {
        reject(call, password.error());
        return;
    }
    auto app = call.app;
    // Called directly instead of through run_changing_command, because the follow-up work depends
    // on the returned bool and not merely on success.
    auto newly_unlocked = wait_for_blocking(
        [app, password = *password] { return app_lock_unlock_blocking(*app, password); }, kUnavailableText);
    if (!newly_unlocked) {
        reject(call, newly_unlocked.error());
        return;
    }
    // Of two simultaneous unlocks with the right password, the mutex lets one flip the flag and
    // get true; the other gets false. The audit record, backend start and event thus happen once
    // for the pair.
    if (*newly_unlocked) {
        webshell::log(webshell::LogLevel::Info, "tarnwick_auth", kUnlockAuditRecord);
        start_backend_after_unlock(app);
        emit_app_lock_changed(*app);
    }
    // Reached for false as well, so the caller sees the same answer whether or not this request
    // did the unlocking.
    call.responder.resolve(nullptr);
}

}  // namespace tarnwick_desktop_lib::app_lock
