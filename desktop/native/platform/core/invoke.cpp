/*
 * Implements the single reply to a page's command call, the error texts sent back and the lookup
 * of named arguments. Copies of a responder share one block with the reply function and an atomic
 * flag; whichever copy sets the flag first replies. The argument readers return failures as error
 * values and leave rejecting to their caller.
 */
#include "invoke.h"

namespace webshell {

InvokeResponder::InvokeResponder(Reply reply) : shared_(std::make_shared<Shared>(std::move(reply))) {}

InvokeResponder::Shared::~Shared() {
    // Runs when the last copy of the responder is gone. The flag is tested first, so an answered
    // call gets no second reply.
    if (!answered.exchange(true) && reply) {
        reply(false, Json("The command ended without an answer."));
    }
}

void InvokeResponder::resolve(Json value) const {
    // exchange returns the old value, so of two racing threads just one sees false and replies. A
    // default-constructed responder has no shared block and ignores the call.
    if (shared_ && !shared_->answered.exchange(true)) {
        shared_->reply(true, value);
    }
}

void InvokeResponder::reject(std::string message) const {
    if (shared_ && !shared_->answered.exchange(true)) {
        shared_->reply(false, Json(std::move(message)));
    }
}

bool InvokeResponder::answered() const { return shared_ && shared_->answered.load(); }

std::string invalid_args_message(std::string_view key, std::string_view command, std::string_view cause) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(cause);
}

std::string command_not_found_message(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::string command_not_allowed_message(std::string_view name) {
    return "Command " + std::string(name) + " not allowed by ACL";
}

Result<const Json*> find_arg(const Invoke& call, std::string_view key) {
    if (call.bytes_payload) {
        return fail(invalid_args_message(key, call.command, "command " + call.command + " expected a value for key " +
                                                                std::string(key) +
                                                                " but the IPC call used a bytes payload"));
    }
    auto found = call.args.is_object() ? call.args.find(key) : call.args.end();
    // Arguments that are not an object are reported as a missing key.
    if (!call.args.is_object() || found == call.args.end()) {
        return fail(invalid_args_message(key, call.command, "command " + call.command + " missing required key " +
                                                                std::string(key)));
    }
    // Points into call.args, so the result is valid only while the call lives and its arguments
    // stay unchanged.
    return &*found;
}

Result<std::string> decode_string_arg(const Invoke& call, std::string_view key) {
    auto found = find_arg(call, key);
    if (!found) {
        return fail(found.error().message);
    }
    if (!(*found)->is_string()) {
        return fail(invalid_args_message(key, call.command,
                                         std::string("invalid type: ") + (*found)->type_name() + ", expected a string"));
    }
    return (*found)->get<std::string>();
}

}  // namespace webshell
