/*
 * Follows audit records from the filter and the line format, through the logger that writes to
 * standard output and to a file, up to the sink that serves the whole process. The size-capped
 * file is also tested by itself: when it starts afresh, how it behaves under many threads, and
 * what remains after a write that the system cuts short. Tests that write files do so in a
 * TestWorld of their own. The last test installs the process sink and expects a second
 * installation to be refused.
 */
#include "diagnostics/audit_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <regex>
#include <sstream>
#include <thread>

#include "lib/test_world.h"

namespace tarnwick_desktop_lib::diagnostics {
namespace {

using testing::TestWorld;
using webshell::LogLevel;

struct FilterCase {
    LogLevel level;
    std::string target;
    bool kept;
};

class AuditFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(AuditFilter, KeepsOnlyInfoOrMoreSevereWithTheExactTarget) {
    EXPECT_EQ(auth_log_filter(GetParam().level, GetParam().target), GetParam().kept);
}

// The near misses matter most here: a longer target, a shorter one and one in other letter case
// all fail, so neither a prefix match nor a case-blind match would pass. The final case shows that
// severity alone is not enough.
INSTANTIATE_TEST_SUITE_P(Records, AuditFilter,
                         ::testing::Values(FilterCase{LogLevel::Info, "tarnwick_auth", true},
                                           FilterCase{LogLevel::Warn, "tarnwick_auth", true},
                                           FilterCase{LogLevel::Error, "tarnwick_auth", true},
                                           FilterCase{LogLevel::Debug, "tarnwick_auth", false},
                                           FilterCase{LogLevel::Trace, "tarnwick_auth", false},
                                           FilterCase{LogLevel::Info, "tarnwick_auth_extra", false},
                                           FilterCase{LogLevel::Info, "tarnwick_aut", false},
                                           FilterCase{LogLevel::Info, "Tarnwick_Auth", false},
                                           FilterCase{LogLevel::Info, "tarnwick_desktop_lib::app_lock", false},
                                           FilterCase{LogLevel::Error, "", false}));

// Builds the moment from calendar days counted in UTC and never asks for the local time zone, so
// the time zone test can change TZ without shifting its own input.
std::chrono::system_clock::time_point utc(int year, int month, int day, int hour, int minute, int second) {
    std::chrono::sys_days date = std::chrono::year{year} / month / day;
    return date + std::chrono::hours(hour) + std::chrono::minutes(minute) + std::chrono::seconds(second);
}

TEST(AuditFormat, UtcStampTargetLevelAndMessage) {
    webshell::LogRecord record{LogLevel::Info, "tarnwick_auth", "keychain_get: started"};
    EXPECT_EQ(format_audit_line(record, utc(2025, 3, 1, 10, 0, 0)),
              "[2025-03-01][10:00:00][tarnwick_auth][INFO] keychain_get: started");
    webshell::LogRecord warn{LogLevel::Warn, "tarnwick_auth", "x"};
    EXPECT_EQ(format_audit_line(warn, utc(2024, 12, 31, 23, 59, 59)), "[2024-12-31][23:59:59][tarnwick_auth][WARN] x");
}

// TZ is process-wide state, so it is put back before the check, and other tests do not run in the
// changed zone.
TEST(AuditFormat, StampIsUtcWhateverTheTimeZone) {
    const char* saved = std::getenv("TZ");
    // Copied at once, because setenv may invalidate the text that getenv pointed to. Afterwards
    // the pointer only tells whether the variable was set.
    std::string old = saved ? saved : "";
    ::setenv("TZ", "Pacific/Kiritimati", 1);  // UTC+14: a different date for most of the day
    ::tzset();
    webshell::LogRecord record{LogLevel::Error, "tarnwick_auth", "reset_local_data: completed, restarting"};
    // At this moment it is 14:30:05 on the same date in the chosen zone, so a stamp in local time
    // would show the wrong hour.
    std::string line = format_audit_line(record, utc(2025, 1, 1, 0, 30, 5));
    // An unset TZ must be unset again and not set to an empty string, which means UTC and not the
    // system's zone.
    if (saved) {
        ::setenv("TZ", old.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
    EXPECT_EQ(line, "[2025-01-01][00:30:05][tarnwick_auth][ERROR] reset_local_data: completed, restarting");
}

// These records carry the real time, so only the shape of the stamp can be checked. DEBUG and
// TRACE are missing from the levels because the filter drops them.
const std::regex kLinePattern(R"(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[tarnwick_auth\]\[(INFO|WARN|ERROR)\] .*)");

TEST(AuditLogger, WritesKeptRecordsToStandardOutputAndTheFileInTheSameForm) {
    TestWorld world;
    auto file = SizeCappedLogFile::open(world.log_dir() / "Tarnwick.log", kAuditLogSizeLimit);
    ASSERT_TRUE(file) << file.error().message;
    // Ownership of the open file passes to the logger, so the test reads the content back through
    // the path.
    AuditLogger logger(std::move(*file));
    ::testing::internal::CaptureStdout();
    logger.record({LogLevel::Info, "tarnwick_auth", "app_lock: unlocked"});
    logger.record({LogLevel::Debug, "tarnwick_auth", "dropped: debug"});
    logger.record({LogLevel::Info, "tarnwick_auth::x", "dropped: other target"});
    logger.record({LogLevel::Error, "tarnwick_auth", "keychain_set: failed"});
    std::string out = ::testing::internal::GetCapturedStdout();
    // Read while the logger is still alive, so a record must reach the file when it is logged and
    // not when the file is closed.
    std::string in_file = testing::read_file(world.log_dir() / "Tarnwick.log");
    EXPECT_EQ(out, in_file);
    std::istringstream lines(in_file);
    std::vector<std::string> seen;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(std::regex_match(line, kLinePattern)) << line;
        // The brackets before the message touch each other, so the first "] " is the one after the
        // level. Skipping its 2 characters leaves the message alone.
        seen.push_back(line.substr(line.find("] ") + 2));
    }
    EXPECT_THAT(seen, ::testing::ElementsAre("app_lock: unlocked", "keychain_set: failed"));
}

struct Existing {
    std::string name;
    size_t existing_bytes;
    size_t line_bytes;  // with the line end
    // Makes no difference when existing_bytes is 0, since there is nothing to keep.
    bool old_lines_kept;
};

class LogFileLimit : public ::testing::TestWithParam<Existing> {};

// Writes one line to a file of known size and expects either the old content plus the line or the
// line alone.
TEST_P(LogFileLimit, StartsAfreshOnlyBeforePassingTheLimit) {
    const Existing& c = GetParam();
    TestWorld world;
    auto path = world.log_dir() / "Tarnwick.log";
    std::string old(c.existing_bytes, 'o');
    // Calling back() on an empty string is undefined, hence the guard. The line end makes the old
    // content finish as a complete line, so the new one is not joined to it.
    if (c.existing_bytes > 0) {
        old.back() = '\n';
    }
    testing::write_file(path, old);
    auto file = SizeCappedLogFile::open(path, kAuditLogSizeLimit);
    ASSERT_TRUE(file) << file.error().message;
    // One byte is left for the line end that write_line adds.
    std::string line(c.line_bytes - 1, 'n');
    ASSERT_TRUE((*file)->write_line(line));
    std::string expected = (c.old_lines_kept ? old : std::string()) + line + "\n";
    EXPECT_EQ(testing::read_file(path), expected);
    // The size kept by the object must match the bytes on disk, both after appending and after a
    // fresh start.
    EXPECT_EQ((*file)->size(), expected.size());
}

// The cases place the limit at 40000 bytes. 39990 + 10 reaches exactly that and is kept, while
// 39990 + 11 = 40001 starts afresh. A line of 40500 bytes is neither cut nor refused: it goes
// whole into an empty file, which is then over the limit.
INSTANTIATE_TEST_SUITE_P(Sizes, LogFileLimit,
                         ::testing::Values(Existing{"Empty", 0, 20, true},
                                           Existing{"ReachesTheLimitExactly", 39990, 10, true},
                                           Existing{"WouldPassByOne", 39990, 11, false},
                                           Existing{"FullAtStart", 40000, 5, false},
                                           Existing{"OverFullAtStart", 45000, 5, false},
                                           Existing{"LongerThanTheLimitGoesWholeIntoAFreshFile", 100, 40500, false},
                                           Existing{"LongerThanTheLimitIntoAnEmptyFile", 0, 40500, true}),
                         [](const auto& param_info) { return param_info.param.name; });

// The 25 lines together come to more than three times the cap of 100 bytes, so several restarts
// must happen through one open object. The newest line has to survive and the first must be gone.
TEST(LogFile, RestartsAgainAfterFillingUpInTheSameRun) {
    TestWorld world;
    auto path = world.log_dir() / "Tarnwick.log";
    auto file = SizeCappedLogFile::open(path, 100);
    ASSERT_TRUE(file);
    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE((*file)->write_line("line " + std::to_string(i) + " ......"));  // 15 or 16 bytes with "\n"
        EXPECT_LE(std::filesystem::file_size(path), 100u);
    }
    std::string text = testing::read_file(path);
    EXPECT_NE(text.find("line 24 ......\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("line 0 "), std::string::npos) << text;
}

TEST(LogFile, LinesFromManyThreadsNeverInterleave) {
    TestWorld world;
    auto path = world.log_dir() / "Tarnwick.log";
    // 8 threads with 200 records each produce over 35,000 bytes, so with a cap of 2000 the file
    // also restarts many times while other threads are writing.
    auto file = SizeCappedLogFile::open(path, 2000);
    ASSERT_TRUE(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value, because the loop changes t while the threads
        // run. The file is captured by reference, which holds because all threads are joined
        // before it goes away.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                (void)(*file)->write_line("thread " + std::to_string(t) + " record " + std::to_string(i) + " end");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::string text = testing::read_file(path);
    EXPECT_LE(text.size(), 2000u);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The whole line has to match, so a torn or glued record fails, including one damaged by a
        // restart.
        EXPECT_TRUE(std::regex_match(line, std::regex(R"(thread \d record \d+ end)"))) << line;
    }
}

// A write cut short by the file-size limit of the process must not leave a
// fragment that the next record would be glued to.
// Runs in the death test's child: the cap on file sizes stays there.
[[noreturn]] void write_past_a_file_size_cap(const std::filesystem::path& path) {
    // The exit code tells the parent what happened: 2 if the file could not be opened, 3 if the
    // long write claimed success, 0 if it failed as expected.
    auto file = SizeCappedLogFile::open(path, kAuditLogSizeLimit);
    if (!file) {
        std::_Exit(2);
    }
    ::signal(SIGXFSZ, SIG_IGN);
    (void)(*file)->write_line("first record");
    // The first record takes 13 of these 30 bytes, so 17 remain for a second one that needs 45
    // with its line end. SIGXFSZ is ignored beforehand, since by default it would kill the process
    // before write_line could report the failure.
    rlimit cap{30, 30};
    ::setrlimit(RLIMIT_FSIZE, &cap);
    bool failed = !(*file)->write_line("second record, too long to fit below the cap");
    std::_Exit(failed ? 0 : 3);
}

// The child does the writing and the parent reads the file once the child has ended. Finding just
// the first record means that the part of the second that did fit was taken out again.
TEST(LogFileDeathTest, AWriteCutShortLeavesNoHalfRecord) {
    TestWorld world;
    auto path = world.log_dir() / "Tarnwick.log";
    EXPECT_EXIT(write_past_a_file_size_cap(path), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(testing::read_file(path), "first record\n");
}

TEST(AuditLog, FailsWhenTheLogDirectoryCannotBeResolved) {
    TestWorld world;
    auto installed = auth_audit_log(*world.make_app(false));
    ASSERT_FALSE(installed);
    EXPECT_THAT(installed.error().message, ::testing::HasSubstr("HOME"));
}

// A regular file at the directory's path makes the failure independent of the permissions of the
// user running the test.
TEST(AuditLog, FailsWhenTheLogDirectoryIsAFile) {
    TestWorld world;
    testing::write_file(world.log_dir(), "not a directory");
    EXPECT_FALSE(auth_audit_log(*world.make_app()));
}

// The records go through webshell::log and not to a logger held by the test, which shows that the
// installed sink receives them.
TEST(AuditLog, InstallsTheProcessSinkOnceAndFiltersWhatReachesIt) {
    TestWorld world;
    auto app = world.make_app();
    ASSERT_TRUE(auth_audit_log(*app));
    ::testing::internal::CaptureStdout();
    webshell::log(LogLevel::Info, "tarnwick_auth", "keychain_delete: started");
    webshell::log(LogLevel::Info, "sidecar", "not an audit record");
    std::string out = ::testing::internal::GetCapturedStdout();
    // The pattern covers the entire output with one line end, so the sidecar record would break
    // the match if it came through.
    EXPECT_TRUE(std::regex_match(out, std::regex(R"(\[[^\]]+\]\[[^\]]+\]\[tarnwick_auth\]\[INFO\] keychain_delete: started\n)")))
        << out;
    EXPECT_EQ(testing::read_file(world.log_dir() / "Tarnwick.log"), out);
    EXPECT_FALSE(auth_audit_log(*app)) << "a second logger must be refused";
}

}  // namespace
}  // namespace tarnwick_desktop_lib::diagnostics
