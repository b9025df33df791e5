/*
 * Exercises the supervision of the backend process: port announcement, watchdog, restarts with
 * back-off and giving up. Most tests start a test backend through start_backend, steer it by a
 * mode or a signal, and read the outcome from the event log and the locked state. The last three
 * instead hand a prepared event stream to watch_backend_events, which lets them set up states that
 * are hard to hit with a real process. Delays are shortened by ScopedTimings, declared ahead of
 * the world so that they outlast it.
 */
#include "sidecar/backend_output.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "process/event_stream.h"
#include "sidecar/backend_start.h"
#include "sidecar/reset_flag.h"
#include "sidecar/supervisor_fixture.h"

namespace tarnwick_desktop_lib::sidecar {
namespace {

using namespace testing_support;
using webshell::process::EventStream;
using webshell::process::ProcessEvent;

// Pairs of name and payload let a single vector comparison check content, order and the absence of
// extra events.
std::vector<std::pair<std::string, webshell::Json>> backend_events(EventLog& log) {
    std::vector<std::pair<std::string, webshell::Json>> result;
    for (const auto& event : log.all()) {
        result.emplace_back(event.name, event.payload);
    }
    return result;
}

TEST(BackendOutput, RestartDelayDoublesFromTheBaseUpToTheCap) {
    // The delay is 1000 ms * 2^(attempt - 1): attempt 5 gives 16000, and attempt 6 would give
    // 32000 but is capped at 30000. Attempt 40 would need a doubling far beyond 32 bits and must
    // still land on the cap.
    EXPECT_EQ(restart_delay(1), 1000ms);
    EXPECT_EQ(restart_delay(2), 2000ms);
    EXPECT_EQ(restart_delay(5), 16000ms);
    EXPECT_EQ(restart_delay(6), 30000ms);
    EXPECT_EQ(restart_delay(40), 30000ms);
}

TEST(BackendOutput, SilentBackendGetsTheWatchdogErrorAndKeepsRunning) {
    ScopedTimings timings({{"sidecar.port_watchdog", 300ms}});
    // The second mode announces something that isn't a number, which must count the same as
    // announcing nothing.
    for (const char* mode : {"silent", "announce abc"}) {
        SCOPED_TRACE(mode);
        SupervisorWorld world;
        world.set_mode(mode);
        ASSERT_TRUE(start_backend(world.app, world.state));
        ASSERT_TRUE(world.events.wait_for("backend-error"));
        // The text says 20 seconds even though the watch is 300 ms here, so it is fixed wording
        // and not built from the timing.
        EXPECT_EQ(backend_events(world.events),
                  (std::vector<std::pair<std::string, webshell::Json>>{
                      {"backend-error", "Backend did not start within 20 seconds. Restart the backend to retry."}}));
        auto guard = world.state->lock();
        // The watchdog only reports: the start stays pending with no port, and the process is left
        // alive.
        EXPECT_TRUE((*guard)->starting);
        EXPECT_EQ((*guard)->port, 0);
        // Releases the state before the polling below, which may take a while and doesn't need it.
        guard->unlock();
        // A slow machine may fire the watchdog before the backend has written its start.
        ASSERT_TRUE(wait_until([&] { return !world.started_pids().empty(); }));
        EXPECT_TRUE(process_alive(world.started_pids().at(0)));
    }
}

TEST(BackendOutput, WatchdogStaysQuietOnceThePortIsPublished) {
    // The claim holds only for a port published before the watchdog is due, which a busy
    // machine may not manage in a short watch: the watch grows until one run shows it.
    for (const auto watch : {500ms, 4000ms, 20000ms}) {
        ScopedTimings timings({{"sidecar.port_watchdog", watch}});
        SupervisorWorld world;
        // Taken before the start, so the watchdog can't be due earlier than this moment plus the
        // watch. A port seen within that span was therefore published in time.
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(start_backend(world.app, world.state));
        ASSERT_TRUE(wait_until([&] {
            // The guard is local to the lambda, so the state is unlocked again between polls and
            // the port can be stored.
            auto guard = world.state->lock();
            return guard && (*guard)->port != 0;
        }));
        if (std::chrono::steady_clock::now() - started >= watch) {
            // This run proves nothing, because the watchdog may have been due already; the next,
            // longer watch is tried.
            continue;
        }
        // Waits 300 ms past the due time, so a wrongly sent error has time to reach the log.
        std::this_thread::sleep_until(started + watch + 300ms);
        EXPECT_EQ(world.events.count("backend-error"), 0u);
        return;
    }
    FAIL() << "the test backend never published its port within the longest watch";
}

TEST(BackendOutput, CrashLoopBacksOffFiveTimesThenGivesUp) {
    // With a 40 ms base the five back-offs are 40, 80, 160, 320 and 640 ms. The 10 s stability
    // time keeps these short runs from resetting the counter.
    ScopedTimings timings({{"sidecar.restart_delay_base", 40ms}, {"sidecar.stability", 10s}});
    SupervisorWorld world;
    world.set_mode("exit 1");
    ASSERT_TRUE(start_backend(world.app, world.state));
    ASSERT_TRUE(world.events.wait_for("backend-restart-failed"));
    std::this_thread::sleep_for(500ms);  // nothing further may happen on its own

    std::vector<std::pair<std::string, webshell::Json>> expected;
    for (int attempt = 1; attempt <= 5; ++attempt) {
        // The port differs from run to run, so a null payload here means that only the name is
        // compared.
        expected.push_back({"backend-ready", nullptr});
        expected.push_back({"backend-terminated", 1});
        expected.push_back({"backend-restarting", attempt});
    }
    // The sixth run is the fifth restart. When it dies the order flips: giving up is announced
    // before the termination, whereas a restart is announced after it. That makes 5 * 3 + 3 = 18
    // events.
    expected.push_back({"backend-ready", nullptr});
    expected.push_back({"backend-restart-failed", 5});
    expected.push_back({"backend-terminated", 1});

    auto events = world.events.all();
    ASSERT_EQ(events.size(), expected.size()) << ::testing::PrintToString(world.events.names());
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].name, expected[i].first) << i;
        if (!expected[i].second.is_null()) {
            EXPECT_EQ(events[i].payload, expected[i].second) << i;
        }
    }
    // Each restart waits at least its back-off. Events reach the log later than they are
    // sent, so the starts' own times are compared: a start comes before its end, which
    // comes before the back-off is scheduled.
    const auto times = world.start_times();
    ASSERT_EQ(times.size(), 6u);
    for (size_t attempt = 1; attempt < times.size(); ++attempt) {
        // Entry 0 is the first start, so the gap before entry 3 must be at least the third
        // back-off, 160 ms.
        EXPECT_GE(times[attempt] - times[attempt - 1], restart_delay(static_cast<uint32_t>(attempt))) << attempt;
    }
    EXPECT_EQ(world.starts().size(), 6u);
}

TEST(BackendOutput, AStableRunResetsTheRestartCounter) {
    // A run of 400 ms outlives the 150 ms stability time, so each crash is counted as the first
    // again.
    ScopedTimings timings({{"sidecar.restart_delay_base", 20ms}, {"sidecar.stability", 150ms}});
    SupervisorWorld world;
    world.set_mode("exit 1 400");  // dies, but only after outliving the stability delay
    ASSERT_TRUE(start_backend(world.app, world.state));
    // Without the reset the supervisor would give up after five restarts, so a seventh one can
    // only come from a counter that starts over.
    ASSERT_TRUE(world.events.wait_for("backend-restarting", 7, 20s));
    EXPECT_EQ(world.events.count("backend-restart-failed"), 0u);
    for (const auto& event : world.events.all()) {
        if (event.name == "backend-restarting") {
            EXPECT_EQ(event.payload, 1);
        }
    }
}

TEST(BackendOutput, KilledBySignalTerminatesWithMinusOne) {
    // The long delay keeps the restart from adding events while the log is being read.
    ScopedTimings timings({{"sidecar.restart_delay_base", 5s}});
    SupervisorWorld world;
    ASSERT_TRUE(start_backend(world.app, world.state));
    ASSERT_TRUE(world.events.wait_for("backend-ready"));
    // SIGKILL: a sanitizer in the test backend would take SIGSEGV and exit instead.
    ::kill(world.started_pids().at(0), SIGKILL);
    ASSERT_TRUE(world.events.wait_for("backend-restarting"));
    auto events = world.events.all();
    // Entry 0 is backend-ready. A process ended by a signal has no exit code, so -1 is reported in
    // its place.
    EXPECT_EQ(events[1].name, "backend-terminated");
    EXPECT_EQ(events[1].payload, -1);
    EXPECT_EQ(events[2].payload, 1);
}

TEST(BackendOutput, CrashOnRequestRestartsAndAnnouncesTheNewPort) {
    ScopedTimings timings({{"sidecar.restart_delay_base", 30ms}});
    SupervisorWorld world;
    ASSERT_TRUE(start_backend(world.app, world.state));
    ASSERT_TRUE(world.events.wait_for("backend-ready"));
    ::kill(world.started_pids().at(0), SIGKILL);
    ASSERT_TRUE(world.events.wait_for("backend-ready", 2));
    EXPECT_EQ(world.events.names(), (std::vector<std::string>{"backend-ready", "backend-terminated",
                                                              "backend-restarting", "backend-ready"}));
    auto guard = world.state->lock();
    // The generation grows with each spawn: 1 for the first process, 2 for its replacement. The
    // port in the state must be the one announced last.
    EXPECT_EQ((*guard)->generation, 2u);
    EXPECT_EQ((*guard)->port, world.events.all()[3].payload.get<uint16_t>());
}

TEST(BackendOutput, AFailedAutoRestartGivesUpWithTheNumberOfAttemptsMade) {
    // The second back-off is 2 * 300 = 600 ms, which is the window for setting the flag below
    // after the restart has been announced.
    ScopedTimings timings({{"sidecar.restart_delay_base", 300ms}});
    SupervisorWorld world;
    ASSERT_TRUE(start_backend(world.app, world.state));
    ASSERT_TRUE(world.events.wait_for("backend-ready"));
    ::kill(world.started_pids().at(0), SIGKILL);
    ASSERT_TRUE(world.events.wait_for("backend-ready", 2)) << "the first attempt succeeds";
    ::kill(world.started_pids().at(1), SIGKILL);
    ASSERT_TRUE(world.events.wait_for("backend-restarting", 2));
    // The flag is global and is cleared again once the failure was seen. Clearing it sooner could
    // let the second attempt succeed.
    reset_in_progress().store(true);  // the start of the second attempt fails
    ASSERT_TRUE(world.events.wait_for("backend-restart-failed"));
    reset_in_progress().store(false);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(world.events.all().back().name, "backend-restart-failed");
    EXPECT_EQ(world.events.all().back().payload, 2) << "two attempts were made before it gave up";
    EXPECT_EQ(world.events.count("backend-restart-failed"), 1u);
    // The refused attempt launched no process, so the count stays at the first start and the one
    // good restart.
    EXPECT_EQ(world.starts().size(), 2u);
}

TEST(BackendOutput, AutoRestartAfterShutdownBeganDoesNothing) {
    ScopedTimings timings({{"sidecar.restart_delay_base", 200ms}});
    SupervisorWorld world;
    ASSERT_TRUE(start_backend(world.app, world.state));
    ASSERT_TRUE(world.events.wait_for("backend-ready"));
    ::kill(world.started_pids().at(0), SIGKILL);
    // The event shows that the restart is already scheduled. Shutdown is marked during the 200 ms
    // back-off, so the check has to happen when the delay ends.
    ASSERT_TRUE(world.events.wait_for("backend-restarting"));
    (*world.state->lock())->shutting_down = true;
    // Longer than the back-off, so a restart that ignored the mark would show up as a second
    // start.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(world.starts().size(), 1u);
    EXPECT_EQ(world.events.count("backend-restart-failed"), 0u);
}

// Stands for a process whose reports are fed by hand.
class IdleChild final : public webshell::ChildProcess {
public:
    pid_t pid() const override { return 1; }
    webshell::Status write_stdin(std::string_view) override { return webshell::ok(); }
    // Reports success without signalling anything, so the pid above is just a placeholder value.
    webshell::Status kill() override { return webshell::ok(); }
};

// Everything is queued and the stream closed before a watcher sees it, so the port line is handled
// before the exit and the watcher reaches an end.
std::shared_ptr<EventStream> port_line_then_exit(const std::string& port_line, int32_t code) {
    auto stream = std::make_shared<EventStream>();
    stream->push(ProcessEvent{ProcessEvent::Kind::Stdout, port_line, {}, {}});
    stream->push(ProcessEvent{ProcessEvent::Kind::Terminated, "", code, {}});
    stream->close();
    return stream;
}

// The output task fed by hand: what belongs to an older spawn changes nothing.
TEST(BackendOutput, StaleTerminationAndStalePortLineAreIgnored) {
    SupervisorWorld world;
    auto current = std::make_shared<IdleChild>();
    auto older = std::make_shared<IdleChild>();
    {
        // The braces end the lock before the output task is started, as that task needs the same
        // state.
        auto guard = world.state->lock();
        (*guard)->child = current;
        (*guard)->generation = 4;
        (*guard)->port = 5001;
    }
    watch_backend_events(world.app, port_line_then_exit("INFO: Running FastAPI on port 6002", 1), world.state,
                         BackendSpawn{.generation = 3, .process = older});
    std::this_thread::sleep_for(100ms);
    // Not even a termination is announced, since the backend the application knows about is still
    // running.
    EXPECT_TRUE(world.events.all().empty());
    auto guard = world.state->lock();
    EXPECT_EQ((*guard)->child, current);
    EXPECT_EQ((*guard)->port, 5001);
    EXPECT_EQ((*guard)->restart_attempts, 0u);
}

// A stop took the process and a start is under way that has not stored its
// own yet, so the generation is still the old one: the old process's late
// port line and exit report must leave that start's mark alone.
TEST(BackendOutput, ReportsOfAProcessAStopTookLeaveTheNextStartAlone) {
    // The 200 ms wait below is ten times this delay, so a restart scheduled by mistake would have
    // time to appear.
    ScopedTimings timings({{"sidecar.restart_delay_base", 20ms}});
    SupervisorWorld world;
    auto stopped = std::make_shared<IdleChild>();
    {
        auto guard = world.state->lock();
        (*guard)->generation = 2;
        (*guard)->starting = true;
        (*guard)->termination_requested = true;
    }
    watch_backend_events(world.app, port_line_then_exit("INFO: Running FastAPI on port 6002", -1), world.state,
                         BackendSpawn{.generation = 2, .process = stopped});
    std::this_thread::sleep_for(200ms);
    // The exit is still announced, but no restart follows because the termination was requested.
    EXPECT_EQ(world.events.names(), (std::vector<std::string>{"backend-terminated"}));
    EXPECT_EQ(world.events.all().at(0).payload, -1);
    auto guard = world.state->lock();
    EXPECT_TRUE((*guard)->starting);
    // Port 6002 from the late line must not be stored, or the new start would look finished with a
    // dead port.
    EXPECT_EQ((*guard)->port, 0);
}

TEST(BackendOutput, ErrorEventCountsAsATerminationWithMinusOne) {
    // Long enough that no real restart begins during the test.
    ScopedTimings timings({{"sidecar.restart_delay_base", 10s}});
    SupervisorWorld world;
    auto child = std::make_shared<IdleChild>();
    {
        auto guard = world.state->lock();
        (*guard)->child = child;
        (*guard)->generation = 2;
    }
    auto stream = std::make_shared<EventStream>();
    // An error report carries no exit code, so it is passed on as -1 and handled like a crash,
    // including the restart.
    stream->push(ProcessEvent{ProcessEvent::Kind::Error, "poll failed", {}, {}});
    stream->close();
    watch_backend_events(world.app, stream, world.state, BackendSpawn{.generation = 2, .process = child});
    ASSERT_TRUE(world.events.wait_for("backend-restarting"));
    EXPECT_EQ(world.events.all()[0].payload, -1);
    // The dead process must be gone from the state by the time the restart is announced.
    EXPECT_FALSE((*world.state->lock())->child);
}

}  // namespace
}  // namespace tarnwick_desktop_lib::sidecar
