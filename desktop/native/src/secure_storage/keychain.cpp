/*
 * Runs get, set and delete against a SecretStore, one at a time under the process-wide keychain
 * lock. run_keychain_operation takes the lock, records the start and moves the guard into a
 * blocking body, which calls the function for the operation; it then records the result and calls
 * done. keychain_delete wraps that callback flow in a promise so that its caller can wait. The
 * guard is only ever moved, so the lock has a single owner on its way down.
 */
#include "secure_storage/keychain.h"

#include <future>
#include <memory>

#include "app_lock/blocking_call.h"
#include "core/log.h"

namespace tarnwick_desktop_lib::secure_storage {
namespace {

const char* op_name(KeychainOp op) {
    switch (op) {
        case KeychainOp::Get:
            return "get";
        case KeychainOp::Set:
            return "set";
        case KeychainOp::Delete:
            return "delete";
    }
    return "unknown";
}

void audit(KeychainOp op, const char* outcome) {
    webshell::log(webshell::LogLevel::Info, kAuditTarget, std::string("keychain_") + op_name(op) + ": " + outcome);
}

}  // namespace

webshell::Result<std::optional<std::string>> keychain_get_blocking(const std::string& key, KeychainLock::Guard guard,
                                                                   SecretStore& store) {
    // On this early return the store is not called, and the destructor of the guard parameter
    // frees the lock.
    auto entry = keychain_entry(key);
    if (!entry) {
        return std::unexpected(entry.error());
    }
    auto found = store.get(*entry);
    // Freed before the outcome is examined, so the next waiter can start as soon as the store has
    // answered.
    guard.release();
    if (!found) {
        return webshell::fail("keyring get failed: " + found.error().message);
    }
    return found;
}

webshell::Status keychain_set_blocking(const std::string& key, const std::string& value, KeychainLock::Guard guard,
                                       SecretStore& store) {
    auto entry = keychain_entry(key);
    if (!entry) {
        return std::unexpected(entry.error());
    }
    auto stored = store.set(*entry, value);
    guard.release();
    if (!stored) {
        return webshell::fail("keyring set failed: " + stored.error().message);
    }
    return webshell::ok();
}

webshell::Status keychain_delete_blocking(const std::string& key, KeychainLock::Guard guard, SecretStore& store) {
    auto entry = keychain_entry(key);
    if (!entry) {
        return std::unexpected(entry.error());
    }
    // An item that doesn't exist counts as removed, so deleting the same key twice succeeds both
    // times.
    auto removed = store.remove(*entry);
    guard.release();
    if (!removed) {
        return webshell::fail("keyring delete failed: " + removed.error().message);
    }
    return webshell::ok();
}

void run_keychain_operation(KeychainOp op, std::string key, std::string value, SecretStore& store,
                            std::function<void(KeychainOutcome)> done) {
    // The operation may sit in the lock's queue after this function returns. It therefore owns its
    // key and value, while the store is held by reference and must outlive it.
    keychain_lock().acquire([op, key = std::move(key), value = std::move(value), &store,
                             done = std::move(done)](KeychainLock::Guard guard) mutable {
        audit(op, "started");
        // The guard moves into the blocking body; if that body dies, unwinding
        // its frame releases the lock all the same.
        auto outcome = app_lock::wait_for_blocking(
            [op, &key, &value, &store, guard = std::move(guard)]() mutable -> KeychainOutcome {
                // Moved out of the closure into a local, so the lock is freed when this body ends
                // and not when the closure is destroyed.
                KeychainLock::Guard held = std::move(guard);
                switch (op) {
                    case KeychainOp::Get:
                        return keychain_get_blocking(key, std::move(held), store);
                    case KeychainOp::Set:
                        if (auto stored = keychain_set_blocking(key, value, std::move(held), store); !stored) {
                            return std::unexpected(stored.error());
                        }
                        return std::optional<std::string>();
                    case KeychainOp::Delete:
                        if (auto removed = keychain_delete_blocking(key, std::move(held), store); !removed) {
                            return std::unexpected(removed.error());
                        }
                        return std::optional<std::string>();
                }
                return webshell::fail(kWorkerFailedText);
            },
            kWorkerFailedText);
        // The body has already freed the lock, so the next operation's "started" may be logged
        // before this record.
        audit(op, outcome ? "completed" : "failed");
        done(std::move(outcome));
    });
}

webshell::Status keychain_delete(webshell::App&, std::string_view key) {
    auto finished = std::make_shared<std::promise<KeychainOutcome>>();
    auto outcome = finished->get_future();
    run_keychain_operation(KeychainOp::Delete, std::string(key), {}, secret_service_store(),
                           [finished](KeychainOutcome result) { finished->set_value(std::move(result)); });
    // With the lock free, the operation has already run on this thread and the result is ready.
    // Otherwise this blocks until a runtime task has run it.
    auto result = outcome.get();
    if (!result) {
        return std::unexpected(result.error());
    }
    return webshell::ok();
}

}  // namespace tarnwick_desktop_lib::secure_storage
