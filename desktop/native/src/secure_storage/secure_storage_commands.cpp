/*
 * Answers the front-end's requests to read, write and delete a secret. Each command decodes its
 * arguments, rejecting with the decoder's message on failure, and passes them to run_gated. That
 * checks the app lock and starts the keychain operation, whose callback settles the call.
 */
#include "secure_storage/secure_storage_commands.h"

#include "app_lock/app_lock_state.h"
#include "secure_storage/keychain.h"

namespace tarnwick_desktop_lib::secure_storage {
namespace {

void run_gated(webshell::Invoke& call, KeychainOp op, std::string key, std::string value) {
    // Checked before the operation starts, so a refused call neither queues for the keychain lock
    // nor writes an audit record.
    if (auto gate = app_lock::require_unlocked(*call.app); !gate) {
        call.responder.reject(gate.error().message);
        return;
    }
    run_keychain_operation(op, std::move(key), std::move(value), secret_service_store(),
                           [op, responder = call.responder](KeychainOutcome outcome) {
                               if (!outcome) {
                                   responder.reject(outcome.error().message);
                               } else if (op == KeychainOp::Get && outcome->has_value()) {
                                   responder.resolve(**outcome);
                               } else {
                                   // Reached by set, by delete, and by a get that found no item,
                                   // so the caller sees null for a missing secret and not an
                                   // error.
                                   responder.resolve(nullptr);
                               }
                           });
}

}  // namespace

void secret_get(webshell::Invoke call) {
    auto key = webshell::decode_string_arg(call, "key");
    if (!key) {
        call.responder.reject(key.error().message);
        return;
    }
    run_gated(call, KeychainOp::Get, std::move(*key), {});
}

void secret_set(webshell::Invoke call) {
    auto key = webshell::decode_string_arg(call, "key");
    if (!key) {
        call.responder.reject(key.error().message);
        return;
    }
    // Decoded after the key, so when both arguments are bad the call is rejected with the key's
    // message.
    auto value = webshell::decode_string_arg(call, "value");
    if (!value) {
        call.responder.reject(value.error().message);
        return;
    }
    run_gated(call, KeychainOp::Set, std::move(*key), std::move(*value));
}

void secret_delete(webshell::Invoke call) {
    auto key = webshell::decode_string_arg(call, "key");
    if (!key) {
        call.responder.reject(key.error().message);
        return;
    }
    run_gated(call, KeychainOp::Delete, std::move(*key), {});
}

}  // namespace tarnwick_desktop_lib::secure_storage
