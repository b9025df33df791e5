// The background loop and the menu check, with shortened timings.
#include <gtest/gtest.h>

#include <thread>

#include "core/task_runtime.h"
#include "updates/update_check_record.h"
#include "updates/update_fixture.h"
#include "updates/update_loop.h"

namespace tarnwick_desktop_lib::updates {
namespace {

using namespace std::chrono_literals;

// Counts only update checks, so a request for any other path doesn't disturb the totals.
size_t check_requests(const update_test::UpdateServer& server) {
    size_t count = 0;
    for (const auto& request : server.requests()) {
        count += request["path"] == kCheckPath ? 1 : 0;
    }
    return count;
}

template <class Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = 10s) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    // Asks once more after the limit, for a condition that came true during the last sleep.
    return done();
}

using UpdateLoop = UpdateFixture;

// Unlike the background loop, a menu check owes the user a visible result, so "nothing newer" and
// a failure each have their own event.
TEST_F(UpdateLoop, MenuCheckReportsUpToDateAndErrors) {
    make_app(Install::Image);
    offer_nothing();
    run_menu_update_check(app);
    auto not_available = app->events_named("update-not-available");
    ASSERT_EQ(not_available.size(), 1u);
    EXPECT_TRUE(not_available[0].payload.is_null());

    server.set_route(kCheckPath, update_test::Route{.body = "not json"});
    run_menu_update_check(app);
    auto errors = app->events_named("update-error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].payload.get<std::string>().find("valid release JSON"), std::string::npos);
    auto guard = last_update_check().lock();
    ASSERT_TRUE(guard && (*guard)->has_value());
    EXPECT_EQ((**guard)->outcome, "error");
}

// The check has already broadcast the update, so the menu adds no event of its own.
TEST_F(UpdateLoop, MenuCheckLeavesAnAvailableUpdateToTheCheckItself) {
    make_app(Install::Image);
    offer();
    run_menu_update_check(app);
    EXPECT_EQ(app->events_named("desktop-update-available").size(), 1u);
    EXPECT_TRUE(app->events_named("update-not-available").empty());
    EXPECT_TRUE(app->events_named("update-error").empty());
}

// With these delays the checks fall at about 200, 500 and 800 ms while the server fails. Had the
// loop used the one-hour interval after an error, the third request would never arrive within the
// ten-second limit. The thread holds its own copy of the app pointer, so the handle stays valid
// after the fixture is gone.
TEST_F(UpdateLoop, BackgroundLoopRetriesSoonAfterAnErrorAndWaitsTheIntervalAfterwards) {
    // The overrides come before the thread starts, so the loop can't begin with the normal delays.
    webshell::Timings::shared().set_override(kFirstCheckDelay.name, 200ms);
    webshell::Timings::shared().set_override(kRetryAfterErrorDelay.name, 300ms);
    webshell::Timings::shared().set_override(kCheckInterval.name, 1h);
    make_app(Install::Image);
    server.set_route(kCheckPath, update_test::Route{.status = 500});
    auto started = std::chrono::steady_clock::now();
    // The loop never ends; the thread stays asleep when the test process ends.
    ASSERT_TRUE(webshell::spawn_detached_thread("update-loop-test", [handle = app] { background_update_loop(handle); }));
    ASSERT_TRUE(eventually([&] { return check_requests(server) >= 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms) << "the first check waits";
    ASSERT_TRUE(eventually([&] { return check_requests(server) >= 3; })) << "retries after each error";

    offer();
    ASSERT_TRUE(eventually([&] { return !app->events_named("desktop-update-available").empty(); }));
    // The event follows the server's answer, so the successful check is already in this count.
    size_t settled = check_requests(server);
    // One second is more than three retry delays of 300 ms, so a loop still on the short delay
    // would be caught.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(check_requests(server), settled) << "after a good check the next waits the long interval";
    auto guard = last_update_check().lock();
    ASSERT_TRUE(guard && (*guard)->has_value());
    EXPECT_EQ((**guard)->outcome, "available");
}

}  // namespace
}  // namespace tarnwick_desktop_lib::updates
