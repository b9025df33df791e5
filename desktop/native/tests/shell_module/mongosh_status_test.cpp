/*
 * Checks what the status and uninstall commands answer for different contents of the mongosh
 * directory. Each fixture test fills its world by hand, often with a small shell script in place
 * of the binary, calls a command and compares the JSON text. Presence at the path decides the
 * answer, while the version probe's outcome does not. Probe and retry delays are shortened through
 * the process-wide Timings, so they must be cleared after a test.
 */
#include "shell_module/mongosh_status.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

#include "core/timings.h"
#include "install_world.h"
#include "shell_module/mongosh_commands.h"
#include "shell_module/mongosh_uninstall.h"
#include "shell_module/version_probe.h"

namespace tarnwick_desktop_lib::shell_module {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tarnwick_test::InstallWorld;

// The mode is set explicitly after writing, since a newly created file gets no executable bits
// from the stream. The stream is closed by then, so the script is complete before it can be run.
void write_script(const fs::path& path, const std::string& body, mode_t mode) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), mode);
}

mode_t mode_of(const fs::path& path) {
    // Zeroed first, so a failed stat yields mode 0, which matches none of the expected modes.
    struct stat st{};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

const std::string kNotInstalled = R"({"installed":false,"path":null})";

class MongoshStatus : public ::testing::Test {
protected:
    // Overrides live in a shared object and would otherwise leak into the tests that follow.
    void TearDown() override { webshell::Timings::shared().clear_overrides(); }
    InstallWorld world_;
    std::string installed() const {
        return webshell::Json({{"installed", true}, {"path", world_.binary().string()}}).dump();
    }
};

// Uninstalling when nothing is there is a success, not an error, and it must not create the
// directory as a side effect.
TEST_F(MongoshStatus, NothingInstalledIsReportedAndUninstallTouchesNothing) {
    auto check = world_.call(check_mongosh_binary);
    ASSERT_TRUE(check.success);
    EXPECT_EQ(check.value.dump(), kNotInstalled);
    auto removed = world_.call(uninstall_mongosh_binary);
    ASSERT_TRUE(removed.success);
    EXPECT_EQ(removed.value.dump(), kNotInstalled);
    EXPECT_FALSE(fs::exists(world_.mongosh_dir()));
}

// A script that exits with 3 and even a directory count as installed, so the check doesn't depend
// on the binary working. The 0644 case shows that checking also repairs the mode to 0755.
TEST_F(MongoshStatus, WhatIsAtTheBinaryPathCountsAsInstalled) {
    struct Case {
        std::string what;
        std::function<void(const fs::path&)> make;
        mode_t mode_after;  // 0: not checked
    };
    const Case cases[] = {
        {"a working binary", [](const fs::path& p) { write_script(p, "echo 2.4.0", 0755); }, 0755},
        {"a binary that fails", [](const fs::path& p) { write_script(p, "exit 3", 0755); }, 0755},
        {"a binary without its executable bit is made executable",
         [](const fs::path& p) { write_script(p, "echo 2.4.0", 0644); }, 0755},
        {"a directory", [](const fs::path& p) { fs::create_directories(p); }, 0},
    };
    for (const auto& c : cases) {
        // Clears the previous case completely; the path may hold a file where the next case wants
        // a directory.
        fs::remove_all(world_.mongosh_dir());
        c.make(world_.binary());
        auto check = world_.call(check_mongosh_binary);
        ASSERT_TRUE(check.success) << c.what;
        EXPECT_EQ(check.value.dump(), installed()) << c.what;
        if (c.mode_after != 0) {
            EXPECT_EQ(mode_of(world_.binary()), c.mode_after) << c.what;
        }
    }
    fs::remove_all(world_.mongosh_dir());
    fs::create_directories(world_.mongosh_dir());
    // A link whose target doesn't exist counts as not installed, so the check follows the link
    // instead of accepting its mere presence.
    fs::create_symlink(world_.mongosh_dir() / "gone", world_.binary());
    auto dangling = world_.call(check_mongosh_binary);
    EXPECT_EQ(dangling.value.dump(), kNotInstalled);
}

TEST_F(MongoshStatus, AHangingVersionProbeIsStoppedAtItsTimeLimit) {
    webshell::Timings::shared().set_override(kVersionProbeTimeout.name, std::chrono::milliseconds(300));
    const fs::path marker = world_.mongosh_dir() / "still-running";
    write_script(world_.binary(), "sleep 30; touch '" + marker.string() + "'", 0755);
    const auto start = Clock::now();
    auto check = world_.call(check_mongosh_binary);
    // Five seconds lies well above the 300 ms limit and well below the script's 30 second sleep,
    // so passing means that the probe was cut short.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    ASSERT_TRUE(check.success);
    EXPECT_EQ(check.value.dump(), installed());
}

TEST_F(MongoshStatus, UninstallRemovesTheWholeDirectory) {
    write_script(world_.binary(), "echo 2.4.0", 0755);
    // A leftover extraction directory must go along with the binary, while the data directory
    // above stays.
    fs::create_directories(world_.mongosh_dir() / "temp_extract" / "deep");
    auto removed = world_.call(uninstall_mongosh_binary);
    ASSERT_TRUE(removed.success);
    EXPECT_EQ(removed.value.dump(), kNotInstalled);
    EXPECT_FALSE(fs::exists(world_.mongosh_dir()));
    EXPECT_TRUE(fs::exists(world_.data_dir()));
}

// An immutable file makes every removal attempt fail, even for root.
TEST_F(MongoshStatus, ARemovalThatKeepsFailingGivesUpAfterTenAttempts) {
    webshell::Timings::shared().set_override(kRemovalRetryDelay.name, std::chrono::milliseconds(40));
    write_script(world_.binary(), "echo 2.4.0", 0755);
    const std::string pinned = (world_.mongosh_dir() / "pinned").string();
    std::ofstream(pinned) << "x";
    // Setting the flag needs the right privileges and file system support, hence a skip instead of
    // a failure.
    if (std::system(("chattr +i '" + pinned + "' 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "chattr +i is not available here";
    }
    const auto start = Clock::now();
    auto removed = world_.call(uninstall_mongosh_binary);
    const auto elapsed = Clock::now() - start;
    // Cleared before the first assertion, because an early return would leave behind a file that
    // nothing can delete.
    std::system(("chattr -i '" + pinned + "'").c_str());
    ASSERT_FALSE(removed.success);
    EXPECT_TRUE(removed.value.get<std::string>().starts_with(
        "Failed to remove mongosh directory (close any open shell tabs and try again): "))
        << removed.value.dump();
    // Ten attempts have nine pauses between them, so at least 9 * 40 = 360 ms must pass. The upper
    // bound of 2360 ms leaves two seconds for the attempts themselves.
    EXPECT_GE(elapsed, std::chrono::milliseconds(9 * 40));
    EXPECT_LT(elapsed, std::chrono::milliseconds(9 * 40 + 2000));
}

TEST(BinaryStatusText, PathBytesThatAreNotUtf8BecomeReplacementCharacters) {
    BinaryStatus status{true, fs::path("/data/mon\xffgosh/\xc3\xa9")};
    // The lone byte ff can't occur in UTF-8 and becomes U+FFFD, written ef bf bd; the valid pair
    // c3 a9 passes through unchanged. Both hex escapes end at the "g" because it isn't a hex
    // digit.
    EXPECT_EQ(serialize_binary_status(status).dump(), "{\"installed\":true,\"path\":\"/data/mon\xef\xbf\xbdgosh/\xc3\xa9\"}");
}

}  // namespace
}  // namespace tarnwick_desktop_lib::shell_module
