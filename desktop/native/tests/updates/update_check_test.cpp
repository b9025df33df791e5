// Update checks on both roads, with the offered update, the events and the last-check record.
#include <gtest/gtest.h>

#include <thread>

#include "updates/update_check.h"
#include "updates/update_commands.h"
#include "updates/update_fixture.h"
#include "updates/update_state.h"

namespace tarnwick_desktop_lib::updates {
namespace {

// Returns a copy, so the lock is released before the caller asserts or starts another check. A
// lock that can't be taken and a record not yet written both give nullopt. The fixture doesn't
// reset this record between tests, so read it only after a check made by the same test.
std::optional<UpdateCheckRecord> last_record() {
    auto guard = last_update_check().lock();
    return guard ? **guard : std::nullopt;
}

using UpdateCheck = UpdateFixture;

TEST_F(UpdateCheck, AvailableUpdateIsStoredBroadcastAndRecorded) {
    make_app(Install::Image);
    // The flag says false but the minimum wins: the majors are equal, then minor 2 is below 3, so
    // the reply has to say mandatory true.
    offer({{"mandatory", false}, {"minSupportedVersion", "1.3.0"}});
    auto reply = invoke(check_for_update, "check_for_update");
    ASSERT_TRUE(reply.answered && reply.success) << reply.value;
    // Comparing the dumped text pins the order of the keys as well as their values.
    EXPECT_EQ(reply.value.dump(),
              R"({"currentVersion":"1.2.20","version":"1.2.21","notes":"Faster queries",)"
              R"("pubDate":"2026-12-01T10:00:00Z","mandatory":true,"canSelfInstall":true})")
        << "mandatory because 1.2.20 is below minSupportedVersion";

    auto events = app->events_named("desktop-update-available");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, reply.value);
    // The status command reads the stored offer, so this ties the stored value to the one that was
    // answered and broadcast.
    auto status = invoke(desktop_update_status, "desktop_update_status");
    EXPECT_EQ(status.value, reply.value);

    auto record = last_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->outcome, "available");
    EXPECT_EQ(record->available_version, "1.2.21");
    EXPECT_EQ(record->error, std::nullopt);
    EXPECT_GT(record->checked_at, 1700000000000u);
    EXPECT_EQ(invoke(desktop_update_last_check, "desktop_update_last_check").value, to_json(*record));

    // Still one request after three commands: the status and last-check commands answer from
    // stored state without asking the server.
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["headers"]["X-Tarnwick-Channel"], "stable");
}

#ifdef TARNWICK_TEST_BUILD
// With the flag set, make_app configures a host that can't be reached and puts the local server's
// address only in the environment variable. An answer of 1.2.21 therefore proves that the variable
// was used.
TEST_F(UpdateCheck, TestBuildSwitchPointsTheUpdaterAtTheLocalServer) {
    make_app(Install::Image, /*test_endpoint=*/true);
    offer();
    auto reply = invoke(check_for_update, "check_for_update");
    ASSERT_TRUE(reply.answered && reply.success) << reply.value;
    EXPECT_EQ(reply.value["version"], "1.2.21");
    EXPECT_EQ(server.requests().size(), 1u);
}
#endif

TEST_F(UpdateCheck, SameUpdateTwiceGivesTwoEventsAndOneOffer) {
    make_app(Install::Plain);
    offer({{"mandatory", "yes"}});
    auto first = run_update_check(*app);
    auto second = run_update_check(*app);
    ASSERT_TRUE(std::holds_alternative<Available>(first) && std::holds_alternative<Available>(second));
    EXPECT_FALSE(std::get<Available>(second).info.mandatory) << "a text is not a bool";
    EXPECT_FALSE(std::get<Available>(second).info.can_self_install) << "neither an image nor a Debian install";
    EXPECT_EQ(app->events_named("desktop-update-available").size(), 2u);
    // There is room for one offer, not a list: the second check leaves a single value, although
    // both checks sent their event.
    EXPECT_EQ(offered_update(*app), std::get<Available>(second).info);
}

// Runs the same "nothing newer" answer twice, first with no offer stored and then after a
// successful offer. The cleared event belongs to the change from an offer to none, not to each
// check that finds nothing.
TEST_F(UpdateCheck, NoUpdateWithdrawsAnOfferOnlyWhenThereWasOne) {
    make_app(Install::Image);
    offer_nothing();
    auto reply = invoke(check_for_update, "check_for_update");
    ASSERT_TRUE(reply.success);
    EXPECT_TRUE(reply.value.is_null());
    EXPECT_TRUE(app->events_named("desktop-update-cleared").empty()) << "nothing was on offer";
    EXPECT_EQ(last_record()->outcome, "upToDate");

    offer();
    ASSERT_TRUE(std::holds_alternative<Available>(run_update_check(*app)));
    offer_nothing();
    ASSERT_TRUE(std::holds_alternative<UpToDate>(run_update_check(*app)));
    auto cleared = app->events_named("desktop-update-cleared");
    // Events add up over the life of the app, so a count of one also confirms that the first check
    // sent none.
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_TRUE(cleared[0].payload.is_null());
    EXPECT_EQ(offered_update(*app), std::nullopt);
    EXPECT_TRUE(invoke(desktop_update_status, "desktop_update_status").value.is_null());
}

TEST_F(UpdateCheck, FailedCheckIsRecordedAndLeavesTheOfferAsItWas) {
    make_app(Install::Image);
    // Puts an offer in place first; without it the assertions at the end could not show that a
    // failure keeps it.
    offer();
    ASSERT_TRUE(std::holds_alternative<Available>(run_update_check(*app)));
    server.set_route(kCheckPath, update_test::Route{.status = 502, .body = "bad gateway"});
    auto reply = invoke(check_for_update, "check_for_update");
    ASSERT_TRUE(reply.answered);
    EXPECT_FALSE(reply.success);
    EXPECT_EQ(reply.value, "Update endpoint did not respond with a successful status code: 502");
    auto record = last_record();
    EXPECT_EQ(record->outcome, "error");
    // The caller and the record get the same error text, so the two must not be worded separately.
    EXPECT_EQ(record->error, reply.value.get<std::string>());
    EXPECT_EQ(record->available_version, std::nullopt);
    ASSERT_TRUE(offered_update(*app));
    EXPECT_EQ(offered_update(*app)->version, "1.2.21");
    EXPECT_TRUE(app->events_named("desktop-update-cleared").empty());
}

TEST_F(UpdateCheck, DebianInstallAsksThePackageIndex) {
    make_app(Install::Debian);
    // The index names 1.2.22 while offer() would give 1.2.21, so the version in the answer tells
    // which source was read. The stanza has no notes or date, hence the nulls in the expected
    // reply.
    serve_index("Package: tarn-wick\nVersion: 1.2.22\n");
    auto reply = invoke(check_for_update, "check_for_update");
    ASSERT_TRUE(reply.success) << reply.value;
    EXPECT_EQ(reply.value.dump(), R"({"currentVersion":"1.2.20","version":"1.2.22","notes":null,"pubDate":null,)"
                                  R"("mandatory":false,"canSelfInstall":true})");
    // This loop would also pass with no requests at all; the 1.2.22 above is what shows that the
    // index was fetched.
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request["path"], "/apt/dists/stable/main/binary-amd64/Packages") << "no updater request";
    }
}

TEST_F(UpdateCheck, DebianInstallWithoutNetworkIsUpToDate) {
    make_app(Install::Debian);
    // The repository answers with an error page, as an unreachable one reads the same.
    server.set_route("/apt/dists/stable/main/binary-amd64/Packages", update_test::Route{.status = 404});
    // An unreadable index counts as nothing newer on this road, whereas a bad status from the
    // updater endpoint is an error, as the 502 test shows.
    auto outcome = run_update_check(*app);
    EXPECT_TRUE(std::holds_alternative<UpToDate>(outcome));
    EXPECT_EQ(last_record()->outcome, "upToDate");
}

TEST_F(UpdateCheck, RemovedButNotPurgedPackageTakesTheUpdaterRoad) {
    make_app(Install::Plain);
    // In dpkg's short status, "rc" means the package was removed and only its configuration files
    // remain, so the package database still knows a version although nothing is installed.
    fakes.set_package("rc ", "1.2.20");
    offer_nothing();
    // Serves a newer package as a lure: had the Debian road been taken, the outcome would be
    // Available with 1.2.22 instead of UpToDate.
    serve_index("Package: tarn-wick\nVersion: 1.2.22\n");
    EXPECT_TRUE(std::holds_alternative<UpToDate>(run_update_check(*app)));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"], kCheckPath);
}

TEST_F(UpdateCheck, ConcurrentChecksEachOfferAndOneUpdateIsStored) {
    make_app(Install::Image);
    offer();
    std::vector<std::thread> checks;
    for (int i = 0; i < 4; ++i) {
        checks.emplace_back([this] { EXPECT_TRUE(std::holds_alternative<Available>(run_update_check(*app))); });
    }
    // Every thread has to be joined before the counts are read, and before the vector goes away,
    // since destroying a joinable std::thread ends the process.
    for (auto& check : checks) {
        check.join();
    }
    // Four checks give four events, as none is merged with another or skipped, while the stored
    // offer is still a single value.
    EXPECT_EQ(app->events_named("desktop-update-available").size(), 4u);
    ASSERT_TRUE(offered_update(*app));
    EXPECT_EQ(offered_update(*app)->version, "1.2.21");
    EXPECT_EQ(last_record()->outcome, "available");
}

TEST_F(UpdateCheck, ChannelIsStable) {
    make_app(Install::Plain);
    auto reply = invoke(desktop_update_channel, "desktop_update_channel");
    EXPECT_TRUE(reply.success);
    EXPECT_EQ(reply.value, "stable");
}

// Storing the offer and announcing it are separate: when the lock is poisoned the check still
// succeeds and sends its event, and the status command answers null instead of failing.
TEST_F(UpdateCheck, PoisonedOfferLockAnswersNullButStillBroadcasts) {
    make_app(Install::Image);
    auto state = app->try_state<UpdateState>();
    {
        // The guard lives in its own block so that the lock is free again before run_update_check
        // needs it. The poison mark outlasts the guard.
        auto guard = state->offered.lock();
        ASSERT_TRUE(guard);
        guard->poison();
    }
    offer();
    EXPECT_TRUE(std::holds_alternative<Available>(run_update_check(*app)));
    EXPECT_EQ(app->events_named("desktop-update-available").size(), 1u);
    auto status = invoke(desktop_update_status, "desktop_update_status");
    EXPECT_TRUE(status.success);
    EXPECT_TRUE(status.value.is_null());
}

}  // namespace
}  // namespace tarnwick_desktop_lib::updates
