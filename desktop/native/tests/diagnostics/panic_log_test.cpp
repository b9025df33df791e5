/*
 * Checks the report left in the log directory after a panic or a fatal signal, and that the fault
 * is then passed on. The hook is called directly in some tests and installed for the process in
 * others, which put the earlier hook back before they check anything. The stack tests take the
 * addresses from a report and let addr2line map them to source files. The signal tests let a child
 * process die and read its report in the parent.
 */
#include "diagnostics/panic_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "faulting_code.h"
#include "diagnostics/fatal_signal_report.h"
#include "lib/test_world.h"

namespace tarnwick_desktop_lib::diagnostics {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::TestWorld;

// The location follows a fixed heading and the stack goes in as it is, with a line end added after
// the last frame.
TEST(PanicReport, ThreePartsFromTheTemplate) {
    EXPECT_EQ(native_panic_report("src/lib/setup.cpp:12:5", "  0: frame\n  1: frame"),
              "Tarnwick 1.2.20\nNative panic at src/lib/setup.cpp:12:5\n  0: frame\n  1: frame\n");
}

// An empty location is how a fault says that its place is unknown; the fixed phrase keeps the
// heading complete.
TEST(PanicReport, LocationOrUnknownSourceLocation) {
    EXPECT_EQ(panic_location_text({.message = "m", .location = "a.cpp:1:2", .thread = "t"}), "a.cpp:1:2");
    EXPECT_EQ(panic_location_text({.message = "m", .location = "", .thread = "t"}), "unknown source location");
}

TEST(PanicHook, WritesTheReportThenCallsThePreviousHookWithTheSameFault) {
    TestWorld world;
    std::vector<webshell::PanicInfo> passed_on;
    auto hook = native_panic_hook(world.log_dir(), [&](const webshell::PanicInfo& info) { passed_on.push_back(info); });
    webshell::PanicInfo fault{.message = "the index is out of range", .location = "src/x.cpp:7:3", .thread = "worker"};
    // The calling thread has no name set here, so "worker" in the report must come from the fault
    // itself. Joining before the read also makes passed_on available to this thread.
    std::thread([&] { hook(fault); }).join();

    auto path = world.log_dir() / kPanicLogFileName;
    std::string report = testing::read_file(path);
    EXPECT_THAT(report, StartsWith("Tarnwick 1.2.20\nNative panic at src/x.cpp:7:3\n"));
    EXPECT_THAT(report, HasSubstr("thread 'worker' panicked: the index is out of range\nstack backtrace:\n  0: "));
    EXPECT_EQ(report.back(), '\n');
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Only the owner may read and write the report.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(passed_on.size(), 1u);
    EXPECT_EQ(passed_on[0].message, fault.message);
    EXPECT_EQ(passed_on[0].location, fault.location);
}

// No previous hook is given here, so the hook has to accept nullptr and stop after writing. The
// check on the start rules out a report appended to the first one, and the search for the first
// message rules out remains behind the second.
TEST(PanicHook, ALaterFaultReplacesTheReport) {
    TestWorld world;
    auto hook = native_panic_hook(world.log_dir(), nullptr);
    hook({.message = "first failure with a long message", .location = "a.cpp:1:1", .thread = "main"});
    hook({.message = "second", .location = "", .thread = "main"});
    std::string report = testing::read_file(world.log_dir() / kPanicLogFileName);
    EXPECT_THAT(report, StartsWith("Tarnwick 1.2.20\nNative panic at unknown source location\nthread 'main' panicked: second\n"));
    EXPECT_THAT(report, ::testing::Not(HasSubstr("first failure")));
}

// The hook has to return normally although it cannot write, and the blocking file must keep its
// content.
TEST(PanicHook, AnUncreatableDirectoryLeavesNoReportButStillPassesTheFaultOn) {
    TestWorld world;
    testing::write_file(world.log_dir(), "a file where the directory should be");
    int passed_on = 0;
    auto hook = native_panic_hook(world.log_dir(), [&](const webshell::PanicInfo&) { ++passed_on; });
    hook({.message = "m", .location = "", .thread = "main"});
    EXPECT_EQ(passed_on, 1);
    EXPECT_EQ(testing::read_file(world.log_dir()), "a file where the directory should be");
}

// The fault model end to end: a panic on a task-like thread goes through the
// installed hook into the file and on to the hook that was there before.
TEST(PanicHook, InstalledHookChainsToTheHookItReplaced) {
    // The order sets up the chain: the counting hook goes in first, so that the installed hook
    // finds it as its predecessor.
    TestWorld world;
    int earlier_hook_calls = 0;
    auto saved = webshell::replace_panic_hook([&](const webshell::PanicInfo&) { ++earlier_hook_calls; });
    install_native_panic_hook(world.log_dir());
    std::thread([] {
        webshell::set_current_thread_name("task-worker");
        webshell::run_catching_panics([] { webshell::panic("a task failed"); });
    }).join();
    // Restoring is required and not just tidy, since the counting hook refers to a local variable
    // that ends with this test.
    webshell::replace_panic_hook(saved);
    EXPECT_EQ(earlier_hook_calls, 1);
    std::string report = testing::read_file(world.log_dir() / kPanicLogFileName);
    EXPECT_THAT(report, HasSubstr("Native panic at "));
    // The panic is raised in this file, so its location must name it; the colon shows that a line
    // number follows.
    EXPECT_THAT(report, HasSubstr("panic_log_test.cpp:"));
    EXPECT_THAT(report, HasSubstr("thread 'task-worker' panicked: a task failed"));
}

// --- the stack in the report is the one of the fault, not of the catch

struct ReportedFrame {
    std::string module;
    // Counted from the start of the module and not an absolute address, which is what addr2line
    // needs for code that can be loaded anywhere.
    uintptr_t offset;
};

// The "(module+0xoffset)" parts of a report's frames.
std::vector<ReportedFrame> reported_frames(const std::string& report) {
    static const std::regex frame(R"(\(([^()]+)\+0x([0-9a-f]+)\)$)");
    std::vector<ReportedFrame> frames;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        std::smatch found;
        if (std::regex_search(line, found, frame)) {
            frames.push_back({found[1].str(), std::stoull(found[2].str(), nullptr, 16)});
        }
    }
    return frames;
}

// addr2line's "file:line" lines for offsets into a module, inlined callers included.
std::string source_lines(const std::string& module, const std::vector<uintptr_t>& offsets) {
    std::string command = "addr2line -i -e '" + module + "'";
    for (uintptr_t offset : offsets) {
        // A blank, "0x", at most 16 hex digits and the closing zero come to 20 characters, so 32
        // are enough.
        char address[32];
        std::snprintf(address, sizeof address, " 0x%zx", static_cast<size_t>(offset));
        command += address;
    }
    std::string answer;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            answer += buffer;
        }
        ::pclose(pipe);
    }
    return answer;
}

struct FaultCase {
    const char* name;
    void (*fault)();
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class PanicReportStack : public ::testing::TestWithParam<FaultCase> {
protected:
    // Asks first whether this build can answer at all: the address of a known function is turned
    // into an offset and looked up. If its source file does not come back, the tests are skipped,
    // since a missing line table says nothing about the stack in the report.
    void SetUp() override {
        Dl_info where{};
        ASSERT_NE(::dladdr(reinterpret_cast<void*>(&testing::read_past_the_end), &where), 0);
        module_ = where.dli_fname;
        // The base address changes with where the module was loaded; subtracting it leaves the
        // offset that addr2line understands.
        auto offset = reinterpret_cast<uintptr_t>(&testing::read_past_the_end) -
                      reinterpret_cast<uintptr_t>(where.dli_fbase);
        if (source_lines(module_, {offset}).find("faulting_code.cpp") == std::string::npos) {
            GTEST_SKIP() << "this build carries no line table for addr2line";
        }
    }
    std::string module_;
};

// The fault happens on a thread of its own and is caught there, so the report has to hold the
// stack from the moment of the fault. A stack taken after the catch would no longer contain the
// function in faulting_code.cpp.
TEST_P(PanicReportStack, AFrameResolvesToTheFaultingSourceFile) {
    TestWorld world;
    auto saved = webshell::replace_panic_hook(native_panic_hook(world.log_dir(), nullptr));
    std::thread([] {
        webshell::set_current_thread_name("task-worker");
        // GetParam is static, so the lambda can call it without capturing anything.
        webshell::run_catching_panics(GetParam().fault);
    }).join();
    webshell::replace_panic_hook(saved);

    std::string report = testing::read_file(world.log_dir() / kPanicLogFileName);
    auto frames = reported_frames(report);
    ASSERT_FALSE(frames.empty()) << report;
    // addr2line reads one module per run, while the frames may also lie in the runtime libraries,
    // so the offsets are grouped first. Each is lowered by one: a return address of 0x1234 is
    // looked up as 0x1233, because 0x1234 may already belong to the next source line.
    std::map<std::string, std::vector<uintptr_t>> by_module;
    for (const ReportedFrame& frame : frames) {
        // A return address: the call just before it is what was running.
        by_module[frame.module].push_back(frame.offset - 1);
    }
    std::string resolved;
    for (const auto& [module, offsets] : by_module) {
        resolved += source_lines(module, offsets);
    }
    // One matching frame is enough, and it need not be the top one, since frames of the runtime
    // library or the panic code can lie above it.
    EXPECT_NE(resolved.find("/faulting_code.cpp:"), std::string::npos) << report << "\nresolved:\n" << resolved;
}

INSTANTIATE_TEST_SUITE_P(Faults, PanicReportStack,
                         ::testing::Values(FaultCase{"VectorAtPastTheEnd", &testing::read_past_the_end},
                                           FaultCase{"ThrowInOurCode", &testing::throw_a_runtime_error},
                                           FaultCase{"Panic", &testing::raise_a_panic},
                                           FaultCase{"ValueOfAnError", &testing::take_the_value_of_an_error}),
                         [](const ::testing::TestParamInfo<FaultCase>& param_info) { return param_info.param.name; });

// --- fatal signals, each in a child process of its own

int* volatile g_null_target = nullptr;

// The exit with 0 is reached only if the write does not fault, and then the expected death does
// not occur and the test fails. Reading the pointer from a volatile variable keeps the compiler
// from reasoning about a write to a known null.
[[noreturn]] void segfault_after_installing(const std::filesystem::path& dir) {
    install_fatal_signal_reporter(dir);
    *g_null_target = 1;
    std::_Exit(0);
}

[[noreturn]] void abort_after_installing(const std::filesystem::path& dir) {
    install_fatal_signal_reporter(dir);
    std::abort();
}

// Uses write and _exit because a signal handler may call only async-signal-safe functions. The
// length leaves out the closing zero, and the exit code 7 cannot be confused with a death by
// signal.
void earlier_abort_handler(int) {
    static const char marker[] = "earlier handler ran\n";
    (void)!::write(STDERR_FILENO, marker, sizeof marker - 1);
    ::_exit(7);
}

// The earlier handler must be in place before the reporter is installed; the other way round it
// would simply replace the reporter.
[[noreturn]] void abort_with_an_earlier_handler(const std::filesystem::path& dir) {
    ::signal(SIGABRT, earlier_abort_handler);
    install_fatal_signal_reporter(dir);
    std::abort();
}

// The "fast" death-test style forks, so the child writes into this test's world.
class FatalSignalDeathTest : public ::testing::Test {
protected:
    // The other style, threadsafe, starts the test program again and repeats the test up to the
    // death statement, so the child would create a TestWorld of its own and the parent would look
    // for the report in the wrong place.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_F(FatalSignalDeathTest, SegmentationFaultIsReportedAndStillKillsTheProcess) {
    TestWorld world;
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer's own handler is the one we chain to; it exits with 1.
    EXPECT_EXIT(segfault_after_installing(world.log_dir()), ::testing::ExitedWithCode(1), "");
#else
    // Death by the signal itself is expected, not an exit code, so whoever started the process
    // still sees the true cause.
    EXPECT_EXIT(segfault_after_installing(world.log_dir()), ::testing::KilledBySignal(SIGSEGV), "");
#endif
    std::string report = testing::read_file(world.log_dir() / kPanicLogFileName);
    EXPECT_THAT(report, StartsWith("Tarnwick 1.2.20\nNative panic at unknown source location\nthread 'main' (tid "));
    EXPECT_THAT(report, HasSubstr("received fatal signal SIGSEGV at address 0x0\nstack backtrace:\n"));
    // At least one frame must name the test program and give an absolute address in square
    // brackets; the blank before the bracket may be missing.
    EXPECT_THAT(report, ::testing::ContainsRegex("diagnostics_test\\([^)]*\\) ?\\[0x[0-9a-f]+\\]"));
}

TEST_F(FatalSignalDeathTest, AbortIsReportedAndStillKillsTheProcess) {
    TestWorld world;
    EXPECT_EXIT(abort_after_installing(world.log_dir()), ::testing::KilledBySignal(SIGABRT), "");
    std::string report = testing::read_file(world.log_dir() / kPanicLogFileName);
    // The line ends right after the signal's name: unlike the segmentation fault, an abort has no
    // address to report.
    EXPECT_THAT(report, HasSubstr("received fatal signal SIGABRT\nstack backtrace:\n"));
    struct stat info{};
    ASSERT_EQ(::stat((world.log_dir() / kPanicLogFileName).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Both halves count: the exit code and the marker show that the earlier handler ran, and the file
// shows that the report was written before that handler ended the process.
TEST_F(FatalSignalDeathTest, TheSignalGoesOnToTheHandlerInstalledBefore) {
    TestWorld world;
    EXPECT_EXIT(abort_with_an_earlier_handler(world.log_dir()), ::testing::ExitedWithCode(7), "earlier handler ran");
    EXPECT_THAT(testing::read_file(world.log_dir() / kPanicLogFileName), HasSubstr("SIGABRT"));
}

}  // namespace
}  // namespace tarnwick_desktop_lib::diagnostics
