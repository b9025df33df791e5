/*
 * Exercises the removal of one path with a limited number of attempts, and the reset worker that
 * handles a list of paths, on real files in a scratch directory. Failures are provoked by using a
 * plain file as if it were a directory. The worker reports paths it could not delete as a
 * successful outcome holding their texts; its outcome is an error when the work itself throws.
 */
#include "local_data/path_removal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "support/scratch_dir.h"

namespace tarnwick_desktop_lib::local_data {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void write_file(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

TEST(RemovePathWithRetries, RemovesFilesAndWholeDirectoriesAndSkipsMissingOnes) {
    tarnwick_test::ScratchDir dir;
    write_file(dir / "file");
    write_file(dir / "tree/sub/deep");
    EXPECT_TRUE(remove_path_with_retries(dir / "file", 3, 1ms));
    EXPECT_TRUE(remove_path_with_retries(dir / "tree", 3, 1ms));
    EXPECT_TRUE(remove_path_with_retries(dir / "never-there", 3, 1ms));
    EXPECT_FALSE(fs::exists(dir / "file"));
    EXPECT_FALSE(fs::exists(dir / "tree"));
}

TEST(RemovePathWithRetries, RemovesALinkButNeverWhatItPointsTo) {
    tarnwick_test::ScratchDir dir;
    write_file(dir / "target/keep");
    fs::create_directory_symlink(dir / "target", dir / "link");
    EXPECT_TRUE(remove_path_with_retries(dir / "link", 3, 1ms));
    // symlink_status looks at the link itself, so a link left dangling would still be noticed;
    // exists on the bare path would follow it.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
    EXPECT_TRUE(fs::exists(dir / "target/keep"));
}

TEST(RemovePathWithRetries, ReportsThePathAndTheLastErrorAfterEveryAttempt) {
    tarnwick_test::ScratchDir dir;
    write_file(dir / "not-a-dir");
    // A path below a plain file fails with "Not a directory" instead of counting as missing, which
    // would be a success.
    const auto path = dir / "not-a-dir" / "inner";
    const auto started = std::chrono::steady_clock::now();
    auto removed = remove_path_with_retries(path, 3, 50ms);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().message, path.string() + " (Not a directory)");
    EXPECT_GE(elapsed, 100ms) << "two pauses between three attempts";
    EXPECT_TRUE(fs::exists(dir / "not-a-dir"));
}

TEST(RunResetWorker, CollectsFailuresInPathOrder) {
    tarnwick_test::ScratchDir dir;
    write_file(dir / "blocker");
    write_file(dir / "gone");
    webshell::Timings::shared().set_override(kRemovePause.name, 1ms);
    // The removable path stands between two failing ones, so a worker that stopped at the first
    // failure would leave it behind.
    auto failures = run_reset_worker({dir / "blocker/a", dir / "gone", dir / "blocker/b"});
    // Cleared before the assertions, because a failing ASSERT returns at once and would leave the
    // override to later tests.
    webshell::Timings::shared().clear_overrides();
    ASSERT_TRUE(failures);
    ASSERT_EQ(failures->size(), 2u);
    EXPECT_EQ((*failures)[0], (dir / "blocker/a").string() + " (Not a directory)");
    EXPECT_EQ((*failures)[1], (dir / "blocker/b").string() + " (Not a directory)");
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

TEST(RunResetWorker, ALostWorkerGivesItsOwnText) {
    auto outcome = run_reset_worker({"/nowhere"}, [](const std::vector<fs::path>&) -> std::vector<std::string> {
        throw std::runtime_error("worker died");
    });
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, "The reset worker failed. Try again.");
}

}  // namespace
}  // namespace tarnwick_desktop_lib::local_data
