#pragma once
// One command call from a page: the name, one JSON object of named arguments,
// the calling window and the responder. A call is answered exactly once: the
// first resolve or reject wins, and a responder dropped without an answer
// rejects, so the page never waits for ever.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app.h"
#include "events.h"

namespace webshell {

class InvokeResponder {
public:
    using Reply = std::function<void(bool success, const Json& value)>;

    InvokeResponder() = default;
    explicit InvokeResponder(Reply reply);

    void resolve(Json value) const;
    void reject(std::string message) const;
    bool answered() const;

private:
    struct Shared {
        explicit Shared(Reply r) : reply(std::move(r)) {}
        ~Shared();
        Reply reply;
        std::atomic<bool> answered{false};
    };
    std::shared_ptr<Shared> shared_;
};

struct Invoke {
    std::string command;
    Json args = Json::object();
    std::string window_label;
    AppHandle app;
    InvokeResponder responder;
    // The page sent raw bytes instead of an object of named arguments.
    bool bytes_payload = false;
};

// "invalid args `{key}` for command `{command}`: {cause}"
std::string invalid_args_message(std::string_view key, std::string_view command, std::string_view cause);
// "Command {name} not found"
std::string command_not_found_message(std::string_view name);
// "Command {name} not allowed by ACL"
std::string command_not_allowed_message(std::string_view name);

// The named argument; a missing key or a bytes payload is an argument error.
Result<const Json*> find_arg(const Invoke& call, std::string_view key);
// Reads one text argument. A missing key or a non-text value is an argument error.
Result<std::string> decode_string_arg(const Invoke& call, std::string_view key);

}  // namespace webshell
