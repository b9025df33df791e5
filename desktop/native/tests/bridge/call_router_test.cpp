// Routing of page calls: facility commands after the permission check, the
// program's own commands to its handler, exact refusal texts.
#include <gtest/gtest.h>

#include "bridge/call_router.h"
#include "bridge/test_call.h"

namespace webshell::bridge {
namespace {
using testing_support::recorded_call;

// Grants "plugin:app|version", "plugin:menu|new" and the program's own commands to window "main".
class FakeChecker : public PermissionChecker {
public:
    bool allows(std::string_view window, std::string_view key) const override {
        if (window != "main") {
            return false;
        }
        // "plugin:menu|new" is granted although the fake facility below does not serve it. That is
        // what lets a call pass the permission check and still find no one to handle it.
        return key == "plugin:app|version" || key == "plugin:menu|new" || !key.starts_with("plugin:");
    }
};

// Records what reached each target; a string left empty means that its target was not called.
struct Routed {
    std::string facility;
    std::string command;
    std::string own;
};

// The lambdas hold routed by reference and the checker is a plain pointer, so both must outlive
// the returned targets.
RouteTargets targets(const PermissionChecker* checker, Routed& routed) {
    return RouteTargets{
        .permissions = checker,
        .facility = [&routed](std::string_view facility, std::string_view command, Invoke& call) {
            // Returning false without answering hands the call back to the router, which then
            // answers that the command is not available on this platform.
            if (facility != "app") {
                return false;
            }
            routed.facility = facility;
            routed.command = command;
            call.responder.resolve("1.0.0");
            return true;
        },
        .commands = [&routed](Invoke call) {
            // The name is recorded as it arrives, without being split into facility and command.
            routed.own = call.command;
            call.responder.resolve(nullptr);
        },
    };
}

struct RouteCase {
    const char* name;
    const char* window;
    bool success;
    const char* text;  // the error text, or "" on success
};

class RouteCases : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouteCases, AnswerExactly) {
    const RouteCase& c = GetParam();
    FakeChecker checker;
    Routed routed;
    auto recorded = recorded_call(c.name, Json::object(), nullptr, c.window);
    // The call is moved away here, so from now on only the separately held answer can be examined.
    route_call(std::move(recorded.call), targets(&checker, routed));
    // No waiting is needed: the router and both fake targets answer before route_call returns.
    ASSERT_TRUE(recorded.answer->has_value()) << c.name;
    EXPECT_EQ((*recorded.answer)->success, c.success) << c.name;
    // On success the value depends on the target, so only the error texts are compared.
    if (!c.success) {
        EXPECT_EQ((*recorded.answer)->value, Json(c.text));
    }
}

// Each refusal comes from a different step. "plugin:window|set_title" fails the permission check,
// while "plugin:menu|new" passes it and is then declined by the facility. "plugin:app" has no
// command part and is refused under its full name. Window "other" is refused the program's own
// commands as well.
INSTANTIATE_TEST_SUITE_P(
    Calls, RouteCases,
    ::testing::Values(RouteCase{"plugin:app|version", "main", true, ""},
                      RouteCase{"plugin:app|version", "other", false, "Command plugin:app|version not allowed by ACL"},
                      RouteCase{"plugin:window|set_title", "main", false,
                                "Command plugin:window|set_title not allowed by ACL"},
                      RouteCase{"plugin:menu|new", "main", false,
                                "Command plugin:menu|new is not available on this platform"},
                      RouteCase{"plugin:app", "main", false, "Command plugin:app not allowed by ACL"},
                      RouteCase{"get_app_version", "main", true, ""},
                      RouteCase{"get_app_version", "other", false, "Command get_app_version not allowed by ACL"}));

TEST(Router, FacilityAndOwnCommandsReachTheirTargets) {
    FakeChecker checker;
    Routed routed;
    auto facility_call = recorded_call("plugin:app|version");
    // "plugin:app|version" must arrive split at the bar, as facility "app" and command "version".
    route_call(std::move(facility_call.call), targets(&checker, routed));
    EXPECT_EQ(routed.facility, "app");
    EXPECT_EQ(routed.command, "version");
    auto own = recorded_call("get_port");
    route_call(std::move(own.call), targets(&checker, routed));
    EXPECT_EQ(routed.own, "get_port");
}

TEST(Router, WithoutTablesEveryFacilityCommandIsRefused) {
    Routed routed;
    auto call = recorded_call("plugin:app|version");
    // Without a checker the answer is the same refusal as for a missing grant: absent permissions
    // mean no, not yes.
    route_call(std::move(call.call), targets(nullptr, routed));
    EXPECT_EQ((*call.answer)->value, Json("Command plugin:app|version not allowed by ACL"));
    // The facility would have served this command, so an empty record shows that the refusal came
    // first.
    EXPECT_TRUE(routed.facility.empty());
}

TEST(Router, WithoutAHandlerOwnCommandsAreNotFound) {
    FakeChecker checker;
    // The checker grants "get_port" to window "main", so the call gets past permissions and fails
    // only for want of a handler.
    RouteTargets bare{.permissions = &checker, .facility = nullptr, .commands = nullptr};
    auto call = recorded_call("get_port");
    route_call(std::move(call.call), bare);
    EXPECT_EQ((*call.answer)->value, Json("Command get_port not found"));
}

}  // namespace
}  // namespace webshell::bridge
