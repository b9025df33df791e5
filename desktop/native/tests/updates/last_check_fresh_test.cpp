/*
 * Checks that the last-check command succeeds with null while no update check has finished, so it
 * must run in a process where none has.
 */
#include <gtest/gtest.h>

#include "updates/update_check_record.h"
#include "updates/update_commands.h"

namespace tarnwick_desktop_lib::updates {
namespace {

TEST(LastCheckFreshProcess, IsNullBeforeAnyCheckHasFinished) {
    // Starts as a text because a default Json is already null, which would hide a command that
    // never answers.
    webshell::Json answer = "unanswered";
    webshell::InvokeResponder responder([&](bool success, const webshell::Json& value) {
        EXPECT_TRUE(success);
        answer = value;
    });
    desktop_update_last_check(webshell::Invoke{"desktop_update_last_check", webshell::Json::object(), "main", nullptr,
                                               responder});
    EXPECT_TRUE(answer.is_null());
}

}  // namespace
}  // namespace tarnwick_desktop_lib::updates
