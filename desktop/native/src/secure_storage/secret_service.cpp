/*
 * Stores, finds and deletes secrets through libsecret's synchronous calls. keychain_entry turns a
 * key into a service and account pair, and LibsecretStore turns that pair into the attribute table
 * libsecret matches on. Its methods each create a CallDeadline just before the libsecret call,
 * whose cancellable ends the call when the limit passes. Errors go through failure_text, which
 * frees the GError and chooses between the client's text and the timeout text.
 */
#include "secure_storage/secret_service.h"

#include <libsecret/secret.h>

#include <memory>

#include "app_lock/utf8_text.h"
#include "core/task_runtime.h"

namespace tarnwick_desktop_lib::secure_storage {
namespace {

// Items are matched by service and account alone, so an item is found again
// whatever wrote it, as long as those two agree.
const SecretSchema kSchema = {
    "com.tarnwick.app.Secret",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueUnref>;

// The table borrows the entry's strings; it must not outlive the entry.
Attributes attributes_of(const KeychainEntry& entry) {
    // Created without free functions, so dropping the table leaves the borrowed strings alone.
    Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(entry.service.c_str()));
    g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(entry.account.c_str()));
    return table;
}

// Takes ownership of the error: the text is copied out before the error is freed, so the caller
// must not use the pointer afterwards. A null error gives "unknown error".
std::string take_message(GError* error) {
    std::string message = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr) {
        g_error_free(error);
    }
    return message;
}

// A cancellable for one Secret Service call that is cancelled once the call
// limit passes; the call then returns with an error of its own.
class CallDeadline {
public:
    // limit_ is declared before the other members and read once, so the timer and the timeout text
    // agree on the same value.
    CallDeadline() : limit_(webshell::timing(kKeychainCallLimit)), cancellable_(g_cancellable_new(), &g_object_unref) {
        // The callback shares ownership of the cancellable, so a timer that fires while the
        // deadline is being destroyed still works on a live object.
        timer_ = webshell::TaskRuntime::shared().after(
            limit_, [cancellable = cancellable_] { g_cancellable_cancel(cancellable.get()); });
    }
    ~CallDeadline() { timer_.cancel(); }
    CallDeadline(const CallDeadline&) = delete;
    CallDeadline& operator=(const CallDeadline&) = delete;

    GCancellable* cancellable() const { return cancellable_.get(); }

    // The client's own text, unless the limit cut the call short.
    std::string failure_text(GError* error) const {
        const bool expired = g_cancellable_is_cancelled(cancellable_.get());
        // Called even when the timeout text replaces the result, because this is what frees the
        // error.
        std::string text = take_message(error);
        return expired ? keychain_timeout_text(limit_) : text;
    }

private:
    webshell::Duration limit_;
    std::shared_ptr<GCancellable> cancellable_;
    webshell::TimerHandle timer_;
};

// Keeps no state between calls; the attributes and the deadline are locals of each method. The
// attributes point into entry, which therefore has to stay alive until the method returns.
class LibsecretStore final : public SecretStore {
public:
    webshell::Result<std::optional<std::string>> get(const KeychainEntry& entry) override {
        auto attributes = attributes_of(entry);
        CallDeadline deadline;
        GError* error = nullptr;
        // A null result means either a failure or no matching item, and only the error tells them
        // apart, so the error is tested first.
        Value value(secret_password_lookupv_binary_sync(&kSchema, attributes.get(), deadline.cancellable(), &error));
        if (error != nullptr) {
            return webshell::fail(deadline.failure_text(error));
        }
        if (!value) {
            return std::optional<std::string>();
        }
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        // Built from the reported length, so a NUL inside the secret doesn't cut it short.
        std::string text(bytes, length);
        if (!app_lock::is_valid_utf8(text)) {
            return webshell::fail("the stored secret is not UTF-8 text");
        }
        return std::optional<std::string>(std::move(text));
    }

    webshell::Status set(const KeychainEntry& entry, std::string_view value) override {
        auto attributes = attributes_of(entry);
        // The size is passed explicitly because a string_view need not end in a NUL.
        Value secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
        const std::string label = entry.account + "@" + entry.service;
        CallDeadline deadline;
        GError* error = nullptr;
        gboolean stored = secret_password_storev_binary_sync(&kSchema, attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                             label.c_str(), secret.get(), deadline.cancellable(), &error);
        if (!stored) {
            return webshell::fail(deadline.failure_text(error));
        }
        return webshell::ok();
    }

    webshell::Status remove(const KeychainEntry& entry) override {
        auto attributes = attributes_of(entry);
        CallDeadline deadline;
        GError* error = nullptr;
        // FALSE without an error means there was nothing to delete.
        (void)secret_password_clearv_sync(&kSchema, attributes.get(), deadline.cancellable(), &error);
        if (error != nullptr) {
            return webshell::fail(deadline.failure_text(error));
        }
        return webshell::ok();
    }
};

}  // namespace

std::string keychain_timeout_text(webshell::Duration limit) {
    // The cast drops fractions: a limit of 30 s reads "30 seconds", and 1500 ms reads "1 second".
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    return "the keychain did not answer within " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds") +
           " (it may be locked, waiting for its password)";
}

webshell::Result<KeychainEntry> keychain_entry(std::string_view key) {
    // Attributes travel as C strings: a NUL would silently name another item.
    if (key.find('\0') != std::string_view::npos) {
        return webshell::fail("keyring entry init failed: the key contains a NUL character");
    }
    return KeychainEntry{kKeychainService, std::string(key)};
}

SecretStore& secret_service_store() {
    // Created on first use and never destroyed, so an operation still running while the process
    // ends keeps a valid reference.
    static LibsecretStore* store = new LibsecretStore();
    return *store;
}

}  // namespace tarnwick_desktop_lib::secure_storage
