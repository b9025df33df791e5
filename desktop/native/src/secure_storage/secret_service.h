#pragma once
// Items in the desktop's Secret Service keychain, one per key, found by the
// attributes service = "com.tarnwick.app" and account = the key as given.
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/timings.h"

namespace tarnwick_desktop_lib::secure_storage {

inline constexpr const char* kKeychainService = "com.tarnwick.app";

// A locked keychain whose unlock prompt nobody answers (or a Secret Service
// that has stopped) would hold the call, and the keychain lock, for ever.
inline constexpr webshell::TimingKey kKeychainCallLimit{"secure_storage.call_limit", std::chrono::seconds(30)};

// The client error of a call cut short by the limit.
std::string keychain_timeout_text(webshell::Duration limit);

struct KeychainEntry {
    std::string service;
    std::string account;
};

// "keyring entry init failed: {error}" when no item can be named by the key.
webshell::Result<KeychainEntry> keychain_entry(std::string_view key);

// Talks to the keychain. The Secret Service one is the program's; a test can
// hand in another to stand for a worker that dies.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // None when no item exists; the error is the client's own text.
    virtual webshell::Result<std::optional<std::string>> get(const KeychainEntry& entry) = 0;
    virtual webshell::Status set(const KeychainEntry& entry, std::string_view value) = 0;
    // A missing item counts as deleted.
    virtual webshell::Status remove(const KeychainEntry& entry) = 0;
};

SecretStore& secret_service_store();

}  // namespace tarnwick_desktop_lib::secure_storage
