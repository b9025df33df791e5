#pragma once
// Keychain operations: each waits for the keychain lock, writes its audit
// records (never the key or the value), runs its Secret Service call on the
// blocking pool and hands back the outcome.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/app.h"
#include "core/error.h"
#include "secure_storage/keychain_lock.h"
#include "secure_storage/secret_service.h"

namespace tarnwick_desktop_lib::secure_storage {

inline constexpr const char* kWorkerFailedText = "Keychain worker failed";
inline constexpr const char* kAuditTarget = "tarnwick_auth";

enum class KeychainOp { Get, Set, Delete };

// The blocking bodies. Each releases the guard as its last step, whatever the outcome.
webshell::Result<std::optional<std::string>> keychain_get_blocking(const std::string& key, KeychainLock::Guard guard,
                                                                   SecretStore& store);
webshell::Status keychain_set_blocking(const std::string& key, const std::string& value, KeychainLock::Guard guard,
                                       SecretStore& store);
webshell::Status keychain_delete_blocking(const std::string& key, KeychainLock::Guard guard, SecretStore& store);

using KeychainOutcome = webshell::Result<std::optional<std::string>>;

// One whole operation after the gate: lock, "started", body, outcome record,
// then done with the outcome (set and delete answer an empty optional).
void run_keychain_operation(KeychainOp op, std::string key, std::string value, SecretStore& store,
                            std::function<void(KeychainOutcome)> done);

// The delete operation without the gate, for the local-data reset. Waits for the outcome.
webshell::Status keychain_delete(webshell::App& app, std::string_view key);

}  // namespace tarnwick_desktop_lib::secure_storage
