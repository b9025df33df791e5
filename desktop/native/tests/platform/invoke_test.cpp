/*
 * Checks two pieces of command handling: the responder that carries a command's answer back to its
 * caller, and the decoding of a text argument from the call.
 */
#include "core/invoke.h"

#include <gtest/gtest.h>

namespace webshell {
namespace {

struct Answers {
    std::vector<std::pair<bool, Json>> replies;
};

// The first answer wins, so the later reject and resolve(2) leave no trace. A responder destroyed
// without an answer rejects by itself, so its caller is not left waiting; that is the second
// reply.
TEST(InvokeResponder, OneCallOneAnswerEvenWhenDroppedUnanswered) {
    Answers answers;
    {
        InvokeResponder responder([&](bool success, const Json& value) { answers.replies.emplace_back(success, value); });
        responder.resolve(1);
        responder.reject("late");
        responder.resolve(2);
    }
    {
        InvokeResponder dropped([&](bool success, const Json& value) { answers.replies.emplace_back(success, value); });
    }
    ASSERT_EQ(answers.replies.size(), 2u);
    EXPECT_EQ(answers.replies[0], std::make_pair(true, Json(1)));
    EXPECT_FALSE(answers.replies[1].first);
}

// rfind with position 0 tests for a prefix. The prefix is the same for a missing and a mistyped
// argument; the reason that follows it is left unchecked.
TEST(DecodeStringArg, MissingAndMistypedArgumentsGiveTheArgumentError) {
    Invoke call{.command = "secret_get", .args = Json{{"key", 5}}, .window_label = "main", .app = nullptr,
                .responder = {}};
    auto mistyped = decode_string_arg(call, "key");
    ASSERT_FALSE(mistyped);
    EXPECT_EQ(mistyped.error().message.rfind("invalid args `key` for command `secret_get`: ", 0), 0u);
    auto missing = decode_string_arg(call, "value");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message.rfind("invalid args `value` for command `secret_get`: ", 0), 0u);
    call.args = Json{{"key", "uat_refresh_token"}};
    EXPECT_EQ(decode_string_arg(call, "key").value(), "uat_refresh_token");
}

}  // namespace
}  // namespace webshell
