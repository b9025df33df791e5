/*
 * Covers the ways a backend is brought to an end: the terminate and restart commands, the cleanup
 * at exit and the termination signal. A terminate sets termination_requested, which the next
 * successful start clears, and the killed process's exit report arrives later as an event of its
 * own. Restarts raise the generation, and a late report from the old process must not disturb the
 * new one. Cleanup marks the state as shutting down, after which starts spawn nothing. The pkill
 * sweep steps in where a kill fails or there is no child to kill.
 */
#include <algorithm>
#include "sidecar/backend_stop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "sidecar/backend_program.h"
#include "sidecar/backend_start.h"
#include "sidecar/supervisor_fixture.h"

namespace tarnwick_desktop_lib::sidecar {
namespace {

using namespace testing_support;

// Records the order of what is done to the child, in a file, so a death test's child can report it.
class RecordingChild final : public webshell::ChildProcess {
public:
    explicit RecordingChild(fs::path log) : log_(std::move(log)) {}
    pid_t pid() const override { return 1; }
    webshell::Status write_stdin(std::string_view bytes) override {
        // The file is opened and closed on each call, so the text is on disk even if the process
        // exits straight afterwards, and appending keeps the order. No newline is added here
        // because the bytes bring their own.
        std::ofstream(log_, std::ios::app) << "write " << bytes;
        return webshell::ok();
    }
    webshell::Status kill() override {
        std::ofstream(log_, std::ios::app) << "kill\n";
        return webshell::ok();
    }

private:
    fs::path log_;
};

// Takes input but reports that it could not be killed, which forces the stop onto its fallback.
class FailingKillChild final : public webshell::ChildProcess {
public:
    pid_t pid() const override { return 1; }
    webshell::Status write_stdin(std::string_view) override { return webshell::ok(); }
    webshell::Status kill() override { return webshell::fail("Operation not permitted (os error 1)"); }
};

// This has to be a void function because the ASSERT macros return without a value. A failed one
// ends this helper and not the test that called it.
void start_and_wait_ready(SupervisorWorld& world) {
    ASSERT_TRUE(start_backend(world.app, world.state));
    ASSERT_TRUE(world.events.wait_for("backend-ready"));
}

TEST(TerminateBackend, KillsTheRunningBackendWithoutARestart) {
    // With a 20 ms base delay an unwanted restart would show itself within the 200 ms pause below.
    ScopedTimings timings({{"sidecar.restart_delay_base", 20ms}});
    SupervisorWorld world;
    start_and_wait_ready(world);
    pid_t pid = world.started_pids().at(0);

    auto result = terminate_backend(*world.app);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "Backend terminated successfully");
    EXPECT_TRUE(wait_until([&] { return !process_alive(pid); }));
    // One stop gives two events of this name, so both must have arrived before the list is
    // examined: one ready and two terminated make the 3 below, and a restart would add more.
    ASSERT_TRUE(world.events.wait_for("backend-terminated", 2));
    std::this_thread::sleep_for(200ms);
    auto events = world.events.all();
    ASSERT_EQ(events.size(), 3u) << ::testing::PrintToString(world.events.names());
    EXPECT_EQ(events[1].payload, 0) << "the stop's own event";
    EXPECT_EQ(events[2].payload, -1) << "the killed process's exit report";
    auto guard = world.state->lock();
    EXPECT_FALSE((*guard)->child);
    EXPECT_EQ((*guard)->port, 0);
    EXPECT_TRUE((*guard)->termination_requested);
    EXPECT_TRUE(recorded_pkill_calls().empty()) << "no sweep after a kill that worked";
}

TEST(TerminateBackend, WithNoProcessAnswersSoAndEmitsNothing) {
    SupervisorWorld world;
    auto result = terminate_backend(*world.app);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "No active backend process to terminate");
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(world.events.all().empty());
    // The request is noted even when there is nothing to kill.
    EXPECT_TRUE((*world.state->lock())->termination_requested);
    // The next successful start clears the flag.
    start_and_wait_ready(world);
    EXPECT_FALSE((*world.state->lock())->termination_requested);
}

TEST(TerminateBackend, AFailedKillFallsBackToTheSweep) {
    SupervisorWorld world;
    (void)resolve_backend_program_path(*world.app);
    {
        // The state is filled by hand, so no real process runs here; port 4000 is there so that
        // the 0 at the end shows it was cleared.
        auto guard = world.state->lock();
        (*guard)->child = std::make_shared<FailingKillChild>();
        (*guard)->port = 4000;
    }
    auto result = terminate_backend(*world.app);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "Backend terminated with fallback method");
    ASSERT_TRUE(world.events.wait_for("backend-terminated"));
    // The payload tells the two outcomes apart: 0 after a kill that worked, -1 after the fallback.
    EXPECT_EQ(world.events.all()[0].payload, -1);
    EXPECT_EQ(recorded_pkill_calls().size(), 1u);
    EXPECT_EQ((*world.state->lock())->port, 0);
}

TEST(TerminateBackend, ErrorsWithoutStateOrWithAPoisonedLock) {
    SupervisorWorld world;
    // This application borrows the world's paths but is given no backend state, which is what both
    // calls below fail on.
    webshell::App bare(std::make_shared<webshell::GeneratedContext>(), world.app->paths(),
                       std::make_shared<webshell::EventHub>([](std::function<void()>) {}));
    EXPECT_EQ(terminate_backend(bare).error().message, "Backend state not available");
    // The application lives on the stack, so the shared pointer gets a deleter that does nothing.
    EXPECT_EQ(restart_backend(std::shared_ptr<webshell::App>(&bare, [](webshell::App*) {})).error().message,
              "Failed to get application state");
    if (auto guard = world.state->lock()) {
        guard->poison();
    }
    EXPECT_EQ(terminate_backend(*world.app).error().message.rfind("Failed to terminate backend: ", 0), 0u);
}

TEST(RestartBackend, ReplacesTheRunningBackendAndIgnoresTheOldExitReport) {
    ScopedTimings timings({{"sidecar.restart_delay_base", 20ms}});
    SupervisorWorld world;
    start_and_wait_ready(world);
    (*world.state->lock())->restart_attempts = 3;

    auto result = restart_backend(world.app);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "Backend restarted successfully");
    ASSERT_TRUE(world.events.wait_for("backend-ready", 2));
    std::this_thread::sleep_for(200ms);
    auto pids = world.started_pids();
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_FALSE(process_alive(pids[0]));
    EXPECT_TRUE(process_alive(pids[1]));
    EXPECT_EQ(world.events.count("backend-restarting"), 0u);
    // The old process's exit report may come before or after the new start; it
    // must never follow the new backend-ready (that would drop the new port).
    auto names = world.events.names();
    // The search runs backwards, so this is the latest ready event and the range from rbegin up to
    // it holds just the events that came after. Find returns the end of that range when no
    // backend-terminated is in it. For ready, terminated, ready the range is empty and the check
    // passes; with one more terminated at the end it would fail.
    auto last_ready = std::find(names.rbegin(), names.rend(), "backend-ready");
    EXPECT_EQ(std::find(names.rbegin(), last_ready, "backend-terminated"), last_ready);
    auto guard = world.state->lock();
    EXPECT_EQ((*guard)->generation, 2u);
    // The count was set to 3 before the restart, so 0 shows that a requested restart begins
    // counting afresh.
    EXPECT_EQ((*guard)->restart_attempts, 0u);
    EXPECT_FALSE((*guard)->termination_requested);
}

// The old process's exit report comes while the new start is under way, with
// the generation not yet raised; it must not clear the new start's mark.
TEST(RestartBackend, EachOfTwentyRestartsIsMarkedStartingThenReady) {
    SupervisorWorld world;
    world.set_mode("serve 250");  // the port comes late enough to see the mark
    start_and_wait_ready(world);
    for (size_t round = 1; round <= 20; ++round) {
        SCOPED_TRACE(round);
        // Both values must be read before the restart, which adds a new pid at the back and later
        // a new ready event.
        const pid_t old_pid = world.started_pids().back();
        const size_t ready_before = world.events.count("backend-ready");
        ASSERT_TRUE(restart_backend(world.app));
        ASSERT_TRUE(wait_until([&] { return !process_alive(old_pid); }));
        std::this_thread::sleep_for(30ms);  // the old exit report is handled by now
        {
            // The guard has a block of its own so that the lock is free during the wait below; the
            // new port must get into the state before the round can end.
            auto guard = world.state->lock();
            EXPECT_TRUE((*guard)->starting) << "get_port would answer \"Backend not started\"";
            EXPECT_EQ((*guard)->port, 0);
            // The first start made generation 1, so round 1 expects 2 and round 20 expects 21.
            EXPECT_EQ((*guard)->generation, round + 1);
        }
        ASSERT_TRUE(world.events.wait_for("backend-ready", ready_before + 1));
        auto guard = world.state->lock();
        EXPECT_FALSE((*guard)->starting);
        // The last event must be this round's ready event; an exit report arriving after it would
        // have a different payload and fail the comparison.
        EXPECT_EQ((*guard)->port, world.events.all().back().payload.get<uint16_t>());
    }
    EXPECT_EQ(world.events.count("backend-restarting"), 0u);
}

TEST(RestartBackend, MissingProgramStillSucceedsWithNotFound) {
    SupervisorWorld world(WorldOptions{.install_backend = false, .extra_env = {}});
    auto result = restart_backend(world.app);
    ASSERT_TRUE(result);
    // The text is the same as for a real restart, so only the event reveals that no program was
    // found.
    EXPECT_EQ(*result, "Backend restarted successfully");
    ASSERT_TRUE(world.events.wait_for("backend-not-found"));
}

TEST(CleanupBackend, FirstCallStopsTheBackendLaterCallsDoNothing) {
    SupervisorWorld world;
    start_and_wait_ready(world);
    pid_t pid = world.started_pids().at(0);
    cleanup_backend(*world.app);
    EXPECT_TRUE(wait_until([&] { return !process_alive(pid); }));
    // A full second cleanup would find no child and sweep, as the next test shows, so the empty
    // pkill record below also proves that these calls did nothing.
    cleanup_backend(*world.app);
    cleanup_backend(*world.app);
    EXPECT_TRUE(recorded_pkill_calls().empty()) << "the kill worked, so no sweep";
    auto guard = world.state->lock();
    EXPECT_TRUE((*guard)->shutting_down);
    EXPECT_EQ((*guard)->port, 0);
    EXPECT_FALSE((*guard)->starting);
}

TEST(CleanupBackend, WithNoBackendSweepsOurProgramPathOnce) {
    SupervisorWorld world;
    cleanup_backend(*world.app);
    cleanup_backend(*world.app);
    auto calls = recorded_pkill_calls();
    ASSERT_EQ(calls.size(), 1u);
    // The sweep is limited to the path of this world's own program, and the second cleanup adds no
    // further call.
    EXPECT_EQ(calls[0], (std::vector<std::string>{"-f", "-x", sweep_pattern({world.program})}));
}

TEST(CleanupBackend, ABackendOfAStartAfterCleanupIsNeverLeftRunning) {
    SupervisorWorld world;
    cleanup_backend(*world.app);
    // Cleanup has set shutting_down, so this start succeeds without spawning.
    ASSERT_TRUE(start_backend(world.app, world.state));
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(world.starts().empty());
}

class TerminationSignal : public ::testing::Test {
protected:
    // "fast": the child is a plain fork, so it acts on this test's own world and backend.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_F(TerminationSignal, WritesShutdownThenKillsThenSweepsAndExitsZero) {
    SupervisorWorld world;
    fs::path log = world.root / "child.log";
    (*world.state->lock())->child = std::make_shared<RecordingChild>(log);
    // The handler ends its process, so it runs in a forked child and the parent checks for exit
    // code 0. Changes the child makes in memory are lost to the parent; the log file is what
    // carries the order back.
    EXPECT_EXIT(on_termination_signal(world.state), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_lines(log), (std::vector<std::string>{"write shutdown", "kill"}));
}

TEST_F(TerminationSignal, APoisonedLockStillSweepsAndExitsZero) {
    SupervisorWorld world;
    (void)resolve_backend_program_path(*world.app);
    if (auto guard = world.state->lock()) {
        guard->poison();
    }
    EXPECT_EXIT(on_termination_signal(world.state), ::testing::ExitedWithCode(0), "");
    // The sweep ran in the forked child and is counted here in the parent, so its record has to
    // outlive the process that made it.
    EXPECT_EQ(recorded_pkill_calls().size(), 1u);
}

TEST_F(TerminationSignal, TheRealBackendReceivesShutdownAndIsGone) {
    SupervisorWorld world;
    start_and_wait_ready(world);
    pid_t pid = world.started_pids().at(0);
    // The fork inherits the open pipe to the backend, so the handler writes to and kills the very
    // process this world started.
    EXPECT_EXIT(on_termination_signal(world.state), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(wait_until([&] { return !process_alive(pid); }));
    // The backend logs its input in its own time, so the line is waited for. With pid 4242 it
    // reads "4242 shutdown".
    EXPECT_TRUE(wait_until([&] {
        auto lines = world.stdin_lines();
        return std::find(lines.begin(), lines.end(), std::to_string(pid) + " shutdown") != lines.end();
    })) << "\"shutdown\\n\" must reach the backend";
}

}  // namespace
}  // namespace tarnwick_desktop_lib::sidecar
