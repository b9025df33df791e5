/*
 * Drives start_backend against a real child process and checks the shared state, the events and
 * the number of processes spawned. The call returns before the port is known; the port arrives
 * later with the backend-ready event, so the tests wait for that event before they read it.
 * Several failure tests check that the starting mark is cleared, because a start that finds it set
 * does nothing. The reset flag and the start lock are shared by the whole process, so a test that
 * takes or sets one gives it back.
 */
#include "sidecar/backend_start.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <thread>

#include "sidecar/backend_output.h"
#include "sidecar/reset_flag.h"
#include "sidecar/supervisor_fixture.h"

namespace tarnwick_desktop_lib::sidecar {
namespace {

using namespace testing_support;

// The fields are copied under one lock, so they belong to the same moment and the lock is free
// again when a test asserts on them. The child is kept only as a yes or no, so a snapshot does not
// prolong its life.
struct Snapshot {
    bool has_child;
    uint64_t generation;
    uint32_t restart_attempts;
    uint16_t port;
    bool starting;
    bool termination_requested;
};

Snapshot snapshot(const SharedAppState& state) {
    // The guard is dereferenced without a check, so the lock must not be poisoned when this is
    // called.
    auto guard = state->lock();
    const AppState& s = **guard;
    return {s.child != nullptr, s.generation, s.restart_attempts, s.port, s.starting, s.termination_requested};
}

// Sends one small request over loopback and collects the reply until the server closes the
// connection or a read fails. No length is parsed, so the server has to close for this to return.
// If the connection is refused the reply stays empty, and a search for "200 OK" in it finds
// nothing.
std::string http_get(uint16_t port, const std::string& path) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        (void)!::write(fd, request.data(), request.size());
        char buffer[512];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
            // The buffer has no terminating zero, so the byte count from read decides how much is
            // appended.
            reply.append(buffer, static_cast<size_t>(got));
        }
    }
    ::close(fd);
    return reply;
}

TEST(BackendStart, StartsTheProgramWithItsArgumentsEnvironmentAndPublishesThePort) {
    SupervisorWorld world;
    ASSERT_TRUE(start_backend(world.app, world.state));
    Snapshot started = snapshot(world.state);
    EXPECT_TRUE(started.has_child);
    EXPECT_EQ(started.generation, 1u);
    EXPECT_TRUE(fs::is_directory(world.config_dir));

    ASSERT_TRUE(world.events.wait_for("backend-ready"));
    uint16_t port = world.events.all().front().payload.get<uint16_t>();
    EXPECT_NE(port, 0);
    // A request to the announced port shows that something answers there, which the number alone
    // would not.
    EXPECT_NE(http_get(port, "/health").find("200 OK"), std::string::npos) << "the announced port is the backend's";
    Snapshot ready = snapshot(world.state);
    EXPECT_EQ(ready.port, port);
    EXPECT_FALSE(ready.starting);

    auto starts = world.starts();
    ASSERT_EQ(starts.size(), 1u);
    // The configuration directory reaches the program twice, as an argument and as a variable. For
    // pid 4242 and directory /c the expected line is "4242 --config-path /c APP_CONFIG_DIR=/c".
    EXPECT_EQ(starts[0], std::to_string(world.started_pids()[0]) + " --config-path " + world.config_dir.string() +
                             " APP_CONFIG_DIR=" + world.config_dir.string());
}

TEST(BackendStart, PortOnStandardErrorCountsToo) {
    SupervisorWorld world;
    world.set_mode("serve-stderr");
    ASSERT_TRUE(start_backend(world.app, world.state));
    ASSERT_TRUE(world.events.wait_for("backend-ready"));
    EXPECT_NE(snapshot(world.state).port, 0);
}

TEST(BackendStart, AStartWhileRunningRepeatsTheReadyEventAndSpawnsNothing) {
    SupervisorWorld world;
    ASSERT_TRUE(start_backend(world.app, world.state));
    ASSERT_TRUE(world.events.wait_for("backend-ready"));
    ASSERT_TRUE(start_backend(world.app, world.state));
    // The 2 waits for the second event of this name; waiting for one would be satisfied at once by
    // the first start's event.
    ASSERT_TRUE(world.events.wait_for("backend-ready", 2));
    auto events = world.events.all();
    EXPECT_EQ(events[0].payload, events[1].payload);
    EXPECT_EQ(world.starts().size(), 1u);
    // The generation rises with a spawned process and not with a call, so the second start leaves
    // it at 1.
    EXPECT_EQ(snapshot(world.state).generation, 1u);
}

TEST(BackendStart, AStartWhileStillStartingDoesNothing) {
    SupervisorWorld world;
    // In this mode no port is announced, so the first start stays under way and the second call
    // meets the starting mark.
    world.set_mode("silent");
    ASSERT_TRUE(start_backend(world.app, world.state));
    ASSERT_TRUE(start_backend(world.app, world.state));
    ASSERT_TRUE(wait_until([&] { return !world.starts().empty(); }));
    // Something that must not happen cannot be waited for, so the pause gives a wrongly spawned
    // second process time to record itself.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(world.events.all().empty());
    EXPECT_EQ(world.starts().size(), 1u);
    EXPECT_TRUE(snapshot(world.state).starting);
}

TEST(BackendStart, OverlappingStartsLeaveExactlyOneBackend) {
    SupervisorWorld world;
    world.set_mode("silent");
    std::vector<std::thread> callers;
    for (int i = 0; i < 6; ++i) {
        // Each caller expects success, also the five that spawn nothing because another one got
        // there first.
        callers.emplace_back([&] { EXPECT_TRUE(start_backend(world.app, world.state)); });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    ASSERT_TRUE(wait_until([&] { return !world.starts().empty(); }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(world.starts().size(), 1u);
    EXPECT_EQ(snapshot(world.state).generation, 1u);
}

TEST(BackendStart, MissingProgramEmitsNotFoundAndSucceeds) {
    SupervisorWorld world(WorldOptions{.install_backend = false, .extra_env = {}});
    // A missing program is not an error to the caller; the event alone carries the news.
    ASSERT_TRUE(start_backend(world.app, world.state));
    ASSERT_TRUE(world.events.wait_for("backend-not-found"));
    EXPECT_EQ(world.events.all()[0].payload, true);
    Snapshot after = snapshot(world.state);
    EXPECT_FALSE(after.starting);
    EXPECT_FALSE(after.has_child);
    EXPECT_EQ(after.generation, 0u);
}

TEST(BackendStart, SpawnFailureEmitsNotFoundAndLeavesGenerationAlone) {
    SupervisorWorld world(WorldOptions{.install_backend = false, .extra_env = {}});
    // A directory at the program's path makes the failure come from the spawn, one step later than
    // in the test above.
    fs::create_directories(world.program);  // exists, but cannot be run
    ASSERT_TRUE(start_backend(world.app, world.state));
    ASSERT_TRUE(world.events.wait_for("backend-not-found"));
    Snapshot after = snapshot(world.state);
    EXPECT_FALSE(after.starting);
    EXPECT_EQ(after.port, 0);
    // The generation is not raised before the spawn has worked, so a failed one does not use up a
    // number.
    EXPECT_EQ(after.generation, 0u);
}

TEST(BackendStart, FailuresBeforeTheSpawnReturnTheirTextAndClearStarting) {
    {
        SupervisorWorld world;
        world.set_app_locked(true);
        EXPECT_EQ(start_backend(world.app, world.state).error().message,
                  "Tarnwick is locked. Unlock the app to continue.");
        EXPECT_TRUE(world.starts().empty());
        world.set_app_locked(false);
    }
    {
        SupervisorWorld world;
        reset_in_progress().store(true);
        EXPECT_EQ(start_backend(world.app, world.state).error().message, "Tarnwick is resetting its local data.");
        // The flag outlives this block's world, so it has to be lowered before the next block
        // starts a backend.
        reset_in_progress().store(false);
        Snapshot after = snapshot(world.state);
        EXPECT_FALSE(after.starting);
        EXPECT_EQ(after.generation, 0u);
    }
    {
        SupervisorWorld world;
        fs::create_directories(world.root / "config");
        // The temporary stream closes at the end of the statement, so the file is on disk before
        // the start tries to make the directory.
        std::ofstream(world.config_dir).put('x');  // a file where the directory should be
        auto started = start_backend(world.app, world.state);
        ASSERT_FALSE(started);
        // With start position 0, rfind can only match at the very beginning, so a result of 0
        // means the text has this prefix. The rest is the cause of the failure and is not
        // compared.
        EXPECT_EQ(started.error().message.rfind("Failed to create config directory: ", 0), 0u) << started.error().message;
        EXPECT_FALSE(snapshot(world.state).starting);
    }
    {
        SupervisorWorld world(WorldOptions{.extra_env = {{"HOME", ""}, {"XDG_CONFIG_HOME", ""}}});
        auto started = start_backend(world.app, world.state);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().message.rfind("Failed to get config directory: ", 0), 0u) << started.error().message;
        EXPECT_FALSE(snapshot(world.state).starting);
    }
    {
        SupervisorWorld world;
        // The guard ends with the if, so the start below meets a poisoned lock and not one this
        // test still holds.
        if (auto guard = world.state->lock()) {
            guard->poison();
        }
        EXPECT_EQ(start_backend(world.app, world.state).error().message, "Failed to lock AppState");
    }
}

TEST(BackendStart, NoStartOnceTheApplicationIsShuttingDown) {
    SupervisorWorld world;
    (*world.state->lock())->shutting_down = true;
    // During shutdown the start answers with success although it spawns nothing, so only the start
    // log and the state show that it held back.
    ASSERT_TRUE(start_backend(world.app, world.state));
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(world.starts().empty());
    EXPECT_FALSE(snapshot(world.state).starting);
}

TEST(BackendStart, ANewStartStopsAStoredProcessThatAnnouncedNoUsablePort) {
    SupervisorWorld world;
    world.set_mode("announce 0");
    ASSERT_TRUE(start_backend(world.app, world.state));
    ASSERT_TRUE(world.events.wait_for("backend-ready"));
    // A port of 0 is announced like any other: the event goes out and the starting mark falls. The
    // state then holds a child but no usable port, so the next start replaces the process where a
    // running backend would only get its ready event repeated.
    EXPECT_EQ(world.events.all()[0].payload, 0);
    Snapshot zero = snapshot(world.state);
    EXPECT_TRUE(zero.has_child);
    EXPECT_FALSE(zero.starting);

    world.set_mode("serve");
    ASSERT_TRUE(start_backend(world.app, world.state));
    ASSERT_TRUE(world.events.wait_for("backend-ready", 2));
    auto pids = world.started_pids();
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_TRUE(wait_until([&] { return !process_alive(pids[0]); })) << "the replaced process must not run on";
    EXPECT_TRUE(process_alive(pids[1]));
    EXPECT_EQ(snapshot(world.state).generation, 2u);
}

TEST(BackendStart, ANewGenerationStartsWithNoPort) {
    SupervisorWorld world;
    // No port is announced in this mode, so the 0 checked below can only come from the start
    // itself clearing the old 7777.
    world.set_mode("silent");
    (*world.state->lock())->port = 7777;  // left by a process a stop already took
    ASSERT_TRUE(start_backend(world.app, world.state));
    Snapshot started = snapshot(world.state);
    EXPECT_EQ(started.generation, 1u);
    EXPECT_EQ(started.port, 0) << "the old port would be answered for a process that never announced it";
    EXPECT_TRUE(started.starting);
}

// A start that waits for the start lock while a reset stops the backend (its
// stop holds that lock) must see the reset's flag once it gets the lock.
TEST(BackendStart, AStartWaitingBehindAResetsStopSpawnsNothing) {
    SupervisorWorld world;
    // This thread holds the lock in place of the stop, so the start in the other thread cannot get
    // past it.
    std::unique_lock<std::timed_mutex> held_by_the_stop(backend_start_lock());
    std::promise<webshell::Status> answered;
    std::thread starter([&] { answered.set_value(start_backend(world.app, world.state)); });
    std::this_thread::sleep_for(100ms);  // the start is now waiting for the lock
    // The flag goes up before the lock is released. In the opposite order the start could take the
    // lock, still read false and spawn.
    reset_in_progress().store(true);
    held_by_the_stop.unlock();
    auto result = answered.get_future().get();
    starter.join();
    // The flag is lowered before the first ASSERT, since a failing ASSERT leaves the test and
    // would keep the flag set for the tests after it.
    reset_in_progress().store(false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Tarnwick is resetting its local data.");
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(world.starts().empty());
    Snapshot after = snapshot(world.state);
    EXPECT_FALSE(after.has_child);
    EXPECT_FALSE(after.starting);
    EXPECT_EQ(after.generation, 0u);
}

}  // namespace
}  // namespace tarnwick_desktop_lib::sidecar
