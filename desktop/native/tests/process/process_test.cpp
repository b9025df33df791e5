/*
 * Starts real child processes and checks the events they produce, their standard input, their
 * signals and how they end. Most tests run a short shell script, collect the event stream with
 * drain and compare the lines of one stream with lines_of. The stream ends after a Terminated
 * event, which comes last and carries either an exit code or a signal.
 */
#include "process/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace webshell::process {
namespace {

using namespace std::chrono_literals;
using Kind = ProcessEvent::Kind;

// The child gets PATH and nothing else, so results do not depend on the environment of the test
// run.
Environment minimal_env() { return Environment(std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}); }

Result<Spawned> shell(const std::string& script, Environment env = minimal_env()) {
    return spawn(Command{"/bin/sh", {"-c", script}, std::move(env)});
}

// Every event up to the end of the stream.
std::vector<ProcessEvent> drain(EventStream& events, Duration timeout = 10s) {
    std::vector<ProcessEvent> all;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // An empty result may just mean that 100 ms passed without an event; the loop stops early
        // only when the stream itself says it has ended. At the deadline it returns what it has,
        // so a stuck child fails the test's checks instead of hanging it.
        auto event = events.next_for(100ms);
        if (event) {
            all.push_back(std::move(*event));
        } else if (events.ended()) {
            break;
        }
    }
    return all;
}

std::vector<std::string> lines_of(const std::vector<ProcessEvent>& events, Kind kind) {
    std::vector<std::string> lines;
    for (const auto& event : events) {
        if (event.kind == kind) {
            lines.push_back(event.data);
        }
    }
    return lines;
}

// A process that was killed but not yet reaped still has a status entry, with state Z, and counts
// as dead here. Without an entry the answer is false as well. The search starts at 6, just behind
// the text State:.
bool alive(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("State:", 0) == 0) {
            return line.find_first_of("ZX", 6) == std::string::npos;
        }
    }
    return false;
}

// The carriage return before the newline is dropped, and the last piece, three, counts as a line
// although no newline ends it.
TEST(Process, LinesOfBothStreamsThenTerminationLast) {
    auto spawned = shell("echo one; echo err >&2; printf 'two\\r\\nthree'; exit 7");
    ASSERT_TRUE(spawned) << spawned.error().message;
    auto events = drain(*spawned->events);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(lines_of(events, Kind::Stdout), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(lines_of(events, Kind::Stderr), (std::vector<std::string>{"err"}));
    EXPECT_EQ(events.back().kind, Kind::Terminated);
    EXPECT_EQ(events.back().code, 7);
    EXPECT_FALSE(events.back().signal);
}

TEST(Process, TerminationWaitsForOutputThatAGrandchildStillWrites) {
    // The shell exits at once, but the background part inherited its output pipe. The termination
    // has to wait until that pipe closes, or the line would be lost.
    auto spawned = shell("(sleep 0.3; echo late) & exit 0");
    ASSERT_TRUE(spawned);
    auto events = drain(*spawned->events);
    EXPECT_EQ(lines_of(events, Kind::Stdout), (std::vector<std::string>{"late"}));
    EXPECT_EQ(events.back().kind, Kind::Terminated);
}

// The grandchild keeps the pipe open for five seconds, while the wait after exit is cut to 200 ms.
// Finishing in under three seconds shows that the grace ended the wait. The script prints the
// grandchild's process number so that the test can end it afterwards.
TEST(Process, APipeHeldOpenPastTheGraceDoesNotHoldBackTheTermination) {
    Timings::shared().set_override(kDrainAfterExit.name, 200ms);
    auto spawned = shell("sleep 5 & echo $!; exit 0");
    ASSERT_TRUE(spawned);
    auto started = std::chrono::steady_clock::now();
    auto events = drain(*spawned->events);
    Timings::shared().clear_overrides();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    ASSERT_EQ(events.back().kind, Kind::Terminated);
    EXPECT_EQ(events.back().code, 0);
    auto grandchild = lines_of(events, Kind::Stdout);
    ASSERT_EQ(grandchild.size(), 1u);
    ::kill(std::stoi(grandchild[0]), SIGKILL);
}

TEST(Process, EnvironmentIsExactlyTheOneGiven) {
    // HOME prints as unset because nothing is inherited from the parent; the space in the other
    // value must survive.
    auto spawned = shell("echo \"[$APP_CONFIG_DIR][${HOME-unset}]\"", minimal_env().with("APP_CONFIG_DIR", "/c d"));
    ASSERT_TRUE(spawned);
    EXPECT_EQ(lines_of(drain(*spawned->events), Kind::Stdout), (std::vector<std::string>{"[/c d][unset]"}));
}

// Ignored signals and the blocked mask both survive exec, so the spawn has to reset them for the
// child. The parent's own settings are put back straight after the spawn.
TEST(Process, ChildStartsWithDefaultSignalsWhateverTheParentIgnoresOrBlocks) {
    auto previous = ::signal(SIGPIPE, SIG_IGN);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigset_t old_mask;
    pthread_sigmask(SIG_BLOCK, &block, &old_mask);
    auto spawned = spawn(Command{"/bin/grep", {"-E", "^Sig(Ign|Blk)", "/proc/self/status"}, minimal_env()});
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::signal(SIGPIPE, previous);
    ASSERT_TRUE(spawned);
    auto lines = lines_of(drain(*spawned->events), Kind::Stdout);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "SigBlk:\t0000000000000000");
    ASSERT_EQ(lines[1].rfind("SigIgn:\t", 0), 0u);
    const unsigned long long ignored = std::stoull(lines[1].substr(8), nullptr, 16);
    // Signal n is bit n - 1 of the mask. SIGPIPE is 13 on Linux, so bit 12, value 0x1000, must be
    // clear; other bits are not judged.
    EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u) << lines[1];
}

TEST(Process, WritesReachStandardInput) {
    auto spawned = shell("read line; echo \"got:$line\"");
    ASSERT_TRUE(spawned);
    ASSERT_TRUE(spawned->child->write_stdin("shutdown\n"));
    auto events = drain(*spawned->events);
    EXPECT_EQ(lines_of(events, Kind::Stdout), (std::vector<std::string>{"got:shutdown"}));
}

// The script closes its standard input, and drain waits until it has ended, so the write meets a
// pipe without a reader.
TEST(Process, WritingToAnEndedProcessIsAnErrorNotSigpipe) {
    // SIGPIPE at its default would end this test program.
    auto previous = ::signal(SIGPIPE, SIG_DFL);
    auto spawned = shell("exec 0<&-; exit 0");
    ASSERT_TRUE(spawned);
    drain(*spawned->events);
    std::string big(1 << 17, 'x');
    auto written = spawned->child->write_stdin(big);
    EXPECT_FALSE(written);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was merely blocked during the write would still be pending and would strike
    // once unblocked, so none may be left behind.
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    ::signal(SIGPIPE, previous);
}

TEST(Process, KillEndsTheProcessBySignalAndAKillAfterTheReapIsHarmless) {
    auto spawned = spawn(Command{"/bin/sleep", {"30"}, minimal_env()});
    ASSERT_TRUE(spawned);
    pid_t pid = spawned->child->pid();
    EXPECT_TRUE(alive(pid));
    ASSERT_TRUE(spawned->child->kill());
    auto events = drain(*spawned->events);
    ASSERT_EQ(events.back().kind, Kind::Terminated);
    // A process ended by a signal has no exit code; exactly one of the two fields is set.
    EXPECT_FALSE(events.back().code);
    EXPECT_EQ(events.back().signal, SIGKILL);
    // Reaped: the pidfd still names the dead process, so nothing else can be hit.
    EXPECT_TRUE(spawned->child->kill());
    EXPECT_FALSE(spawned->child->write_stdin("x"));
}

// The event stream works without the child handle: it still reports the exit code after the handle
// is gone.
TEST(Process, ReleasingTheHandleLeavesTheProcessRunning) {
    auto spawned = shell("sleep 0.3; exit 4");
    ASSERT_TRUE(spawned);
    pid_t pid = spawned->child->pid();
    spawned->child.reset();
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(alive(pid));
    auto events = drain(*spawned->events);
    EXPECT_EQ(events.back().code, 4) << "it ran to its own end";
}

// A program that cannot be started is reported by spawn itself, with the system's error text, and
// not as a later event.
TEST(Process, SpawnFailureIsAnErrorValue) {
    auto spawned = spawn(Command{"/nonexistent/py_backend", {}, minimal_env()});
    ASSERT_FALSE(spawned);
    EXPECT_EQ(spawned.error().message, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace webshell::process
