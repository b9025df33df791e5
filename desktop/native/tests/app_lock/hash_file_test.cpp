/*
 * Checks how the stored hash string reaches the disk and leaves it again, using real files under a
 * temporary home. The write is watched through its effects: exact content, mode 0600, and no
 * temporary left beside the target after success or failure. Failures are provoked with a replaced
 * rename, a blocked directory, a path without parent and missing write permission. Where an old
 * hash exists, a failed write must leave it readable and unchanged.
 */
#include "app_lock/hash_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "app_lock_fixture.h"

namespace tarnwick_desktop_lib::app_lock {
namespace {

using tarnwick_test::TempHome;

// The two strings differ, so reading the file back tells which write took effect.
constexpr const char* kOld = "$argon2id$v=19$m=256,t=1,p=1$b2xkb2xkb2xkb2xkb2xk$b2xkaGFzaG9sZGhhc2g";
constexpr const char* kNew = "$argon2id$v=19$m=256,t=1,p=1$bmV3bmV3bmV3bmV3bmV3$bmV3aGFzaG5ld2hhc2g";

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type but keeps setuid, setgid and sticky, so a stray special bit
    // also fails the comparison with 0600.
    return info.st_mode & 07777;
}

// Passed as the third argument of write_hash_file in place of the real rename. It sets errno
// because the expected message ends with the system text for EIO.
int failing_rename(const char*, const char*) {
    errno = EIO;
    return -1;
}

TEST(WriteHashFile, CreatesTheDirectoryAndWritesExactlyTheStringWithMode0600) {
    TempHome home;
    ASSERT_TRUE(write_hash_file(home.hash_file(), kNew).has_value());
    EXPECT_EQ(read_all(home.hash_file()), kNew);
    EXPECT_EQ(mode_of(home.hash_file()), 0600u);
    EXPECT_FALSE(std::filesystem::exists(home.data_dir() / kHashTempFileName));
}

TEST(WriteHashFile, StaleTemporaryWithWideModeIsNarrowedAndMovedIntoPlace) {
    TempHome home;
    std::filesystem::create_directories(home.data_dir());
    const auto temp = home.data_dir() / kHashTempFileName;
    // Longer than kNew, so a write that did not truncate would leave a tail that read_all shows.
    std::ofstream(temp) << "left over from a crash, and longer than the new string by quite a margin......"
                           "..............................................................";
    // A creation mode has no effect on a file that already exists, so ending at 0600 needs more
    // than opening with that mode.
    std::filesystem::permissions(temp, std::filesystem::perms::all);
    ASSERT_TRUE(write_hash_file(home.hash_file(), kNew).has_value());
    EXPECT_EQ(read_all(home.hash_file()), kNew);
    EXPECT_EQ(mode_of(home.hash_file()), 0600u);
    EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST(WriteHashFile, InterruptedAtTheRenameKeepsTheOldFileAndLeavesNoTemporary) {
    TempHome home;
    ASSERT_TRUE(write_hash_file(home.hash_file(), kOld).has_value());
    auto written = write_hash_file(home.hash_file(), kNew, &failing_rename);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message, "Couldn't save the app lock: Input/output error");
    EXPECT_EQ(read_all(home.hash_file()), kOld);
    EXPECT_FALSE(std::filesystem::exists(home.data_dir() / kHashTempFileName));
}

TEST(WriteHashFile, DirectoryThatCannotBeCreated) {
    TempHome home;
    std::ofstream(home.path() / ".local") << "a file where a directory should be";
    auto written = write_hash_file(home.hash_file(), kNew);
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(written.error().message.starts_with("Couldn't save the app lock: ")) << written.error().message;
    EXPECT_GT(written.error().message.size(), std::string("Couldn't save the app lock: ").size());
}

TEST(WriteHashFile, PathWithoutParent) {
    auto written = write_hash_file("master_password.hash", kNew);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message, kCouldNotSaveText);
}

TEST(WriteHashFile, DirectoryWithoutWritePermission) {
    TempHome home;
    ASSERT_TRUE(write_hash_file(home.hash_file(), kOld).has_value());
    // Mode bits do not hold back root, so the write goes through run_unprivileged, with the home
    // opened up first.
    tarnwick_test::open_for_others(home.data_dir(), home.path());
    std::filesystem::permissions(home.data_dir(), std::filesystem::perms::owner_all |
                                                      std::filesystem::perms::others_read |
                                                      std::filesystem::perms::others_exec);
    int outcome = tarnwick_test::run_unprivileged([&] {
        auto written = write_hash_file(home.hash_file(), kNew);
        if (written) {
            return 1;
        }
        // 0 is the expected refusal, 1 an unexpected success and 2 a failure with another text, so
        // the number alone tells what went wrong.
        return written.error().message == "Couldn't save the app lock: Permission denied" ? 0 : 2;
    });
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(read_all(home.hash_file()), kOld);
    EXPECT_FALSE(std::filesystem::exists(home.data_dir() / kHashTempFileName));
}

TEST(RemoveHashFile, MissingCountsAsRemoved) {
    TempHome home;
    EXPECT_TRUE(remove_hash_file(home.hash_file()).has_value());
    ASSERT_TRUE(write_hash_file(home.hash_file(), kOld).has_value());
    // Removal deletes the named path and nothing beside it, so this neighbour has to survive.
    std::ofstream(home.data_dir() / kHashTempFileName) << "not ours to touch";
    EXPECT_TRUE(remove_hash_file(home.hash_file()).has_value());
    EXPECT_FALSE(std::filesystem::exists(home.hash_file()));
    EXPECT_TRUE(std::filesystem::exists(home.data_dir() / kHashTempFileName));
}

TEST(RemoveHashFile, OtherFailuresCarryThePlatformText) {
    TempHome home;
    // A directory at the hash path makes the removal fail with an error other than "not found",
    // which is the one failure the test above counts as success.
    std::filesystem::create_directories(home.hash_file());
    auto removed = remove_hash_file(home.hash_file());
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().message, "Couldn't turn off the app lock: Is a directory");
}

}  // namespace
}  // namespace tarnwick_desktop_lib::app_lock
