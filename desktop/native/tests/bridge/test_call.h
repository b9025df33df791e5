/*
 * Builds an Invoke whose responder writes its outcome into a slot shared with the test, which
 * hands on the call and reads the slot afterwards.
 */
#pragma once
// A call whose answer the test can read.
#include <memory>
#include <optional>

#include "core/invoke.h"

namespace webshell::testing_support {

struct Answer {
    bool success = false;
    Json value;
};

struct RecordedCall {
    // The pointer is set from the start; an empty optional means not answered yet, which differs
    // from an answer with success false.
    std::shared_ptr<std::optional<Answer>> answer = std::make_shared<std::optional<Answer>>();
    Invoke call;
};

inline RecordedCall recorded_call(std::string command, Json args = Json::object(), AppHandle app = nullptr,
                                  std::string window = "main") {
    RecordedCall recorded;
    // The responder holds its own share of the slot, so it stays valid even if the RecordedCall is
    // gone first.
    auto slot = recorded.answer;
    recorded.call = Invoke{.command = std::move(command),
                           .args = std::move(args),
                           .window_label = std::move(window),
                           .app = std::move(app),
                           .responder = InvokeResponder([slot](bool success, const Json& value) {
                               *slot = Answer{success, value};
                           })};
    return recorded;
}

}  // namespace webshell::testing_support
