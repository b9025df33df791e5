/*
 * Drives mongosh installation end to end against a local archive server: download, digest check,
 * unpacking and the final swap of the binary. Most tests build an InstallWorld, pass
 * install_mongosh a URL list whose digest is computed from the served file, then inspect the
 * returned status, the progress events and the disk. The failure tests start with an old binary in
 * place and demand that it survives. The server, its request log and the install coordinator are
 * shared by the tests, so checks on them must allow for what ran earlier.
 */
#include "shell_module/mongosh_install.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <thread>

#include "app_lock/app_lock_state.h"
#include "archive_fixtures.h"
#include "install_world.h"
#include "shell_module/install_coordinator.h"
#include "shell_module/mongosh_commands.h"

namespace tarnwick_desktop_lib::shell_module {
namespace {

namespace fs = std::filesystem;
using tarnwick_test::archive_server;
using tarnwick_test::InstallWorld;
using tarnwick_test::read_whole_file;
using tarnwick_test::served_dir;
using tarnwick_test::sha256_of;
using tarnwick_test::urls_document;

// Captures standard output and drops the exit status. The quotes keep a path with spaces in one
// piece. If the pipe can't be opened the result is empty, so a comparison with the expected
// version text still fails.
std::string run_and_read(const fs::path& binary) {
    FILE* pipe = ::popen(("'" + binary.string() + "'").c_str(), "r");
    std::string out;
    char buffer[256];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        out += buffer;
    }
    if (pipe != nullptr) {
        ::pclose(pipe);
    }
    return out;
}

// Hashed once, on the first call. The static's initialisation is thread-safe, which matters
// because one test calls this from two threads at the same time.
const std::string& nested_digest() {
    static const std::string digest = sha256_of(served_dir() / "tgz_nested.tgz");
    return digest;
}

std::string url_of(const std::string& path) { return archive_server().url(path); }

TEST(MongoshInstall, InstallsFromTheServerWithRisingProgressAndARunnableBinary) {
    InstallWorld world;
    const uint64_t size = fs::file_size(served_dir() / "tgz_nested.tgz");
    auto status = install_mongosh(*world.app, urls_document(url_of("/files/tgz_nested.tgz"), nested_digest()));
    ASSERT_TRUE(status.has_value()) << status.error().message;
    EXPECT_TRUE(status->installed);
    EXPECT_EQ(status->path, world.binary());

    auto events = world.progress_events();
    ASSERT_FALSE(events.empty());
    // Starting at zero with a strict comparison means the first event must already report some
    // bytes and no later event may repeat a count.
    uint64_t previous = 0;
    for (const auto& event : events) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : event.items()) {
            keys.push_back(key);
        }
        // The vectors compare in order, so this also pins the key order of the payload, which
        // isn't alphabetical.
        EXPECT_EQ(keys, (std::vector<std::string>{"progress", "total_size", "downloaded"}));
        EXPECT_EQ(event["total_size"].get<uint64_t>(), size);
        EXPECT_GT(event["downloaded"].get<uint64_t>(), previous);
        previous = event["downloaded"].get<uint64_t>();
        // Progress is a percentage of the full size: an event at half of the bytes must carry
        // 50.0. It is recomputed from the same event's byte count, so the two fields can't drift
        // apart.
        EXPECT_DOUBLE_EQ(event["progress"].get<double>(), static_cast<double>(previous) / size * 100.0);
    }
    EXPECT_EQ(previous, size);
    EXPECT_DOUBLE_EQ(events.back()["progress"].get<double>(), 100.0);

    struct stat st{};
    ASSERT_EQ(::stat(world.binary().c_str(), &st), 0);
    // The mask drops the file type bits but keeps setuid, setgid and sticky, so equality with 0755
    // also shows that none of those is set.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(run_and_read(world.binary()), "2.4.0\n");
    EXPECT_FALSE(fs::exists(world.temp_file()));
    EXPECT_FALSE(fs::exists(world.mongosh_dir() / "temp_extract"));

    // Asks through the command as well, so the path written by the installer and the path looked
    // up by the status check must agree.
    auto check = world.call(check_mongosh_binary);
    ASSERT_TRUE(check.success) << check.value.dump();
    EXPECT_EQ(check.value.dump(), webshell::Json({{"installed", true}, {"path", world.binary().string()}}).dump());
}

TEST(MongoshInstall, TheCommandReadsTheTestListAndAnswersTheStatus) {
    InstallWorld world;
    const fs::path list = world.data_dir().parent_path() / "urls.json";
    fs::create_directories(list.parent_path());
    // The temporary stream is closed at the end of this statement, so the list is complete on disk
    // before the command opens it.
    std::ofstream(list) << urls_document(url_of("/files/zip_deflate64.zip"), sha256_of(served_dir() / "zip_deflate64.zip"));
    auto reply = world.call(download_mongosh_binary, {{"TARNWICK_TEST_MONGOSH_URLS_FILE", list.string()}});
    ASSERT_TRUE(reply.success) << reply.value.dump();
    EXPECT_EQ(reply.value["installed"], true);
    // The byte comparison proves the Deflate64 unpacking; running the file afterwards proves that
    // it was also made executable.
    EXPECT_EQ(read_whole_file(world.binary()), tarnwick_test::archive_fixtures().expected_mongosh);
    EXPECT_EQ(run_and_read(world.binary()), "2.4.0\n");
}

// With no announced length there is nothing to divide by, so total and percentage stay at zero.
// The byte count must still end at the real file size, which shows that the whole body arrived.
TEST(MongoshInstall, WithoutContentLengthProgressStaysZeroWhileBytesGrow) {
    InstallWorld world;
    auto status = install_mongosh(*world.app, urls_document(url_of("/nolength/tgz_nested.tgz"), nested_digest()));
    ASSERT_TRUE(status.has_value()) << status.error().message;
    auto events = world.progress_events();
    ASSERT_FALSE(events.empty());
    for (const auto& event : events) {
        EXPECT_EQ(event["total_size"].get<uint64_t>(), 0u);
        EXPECT_EQ(event["progress"].get<double>(), 0.0);
    }
    EXPECT_EQ(events.back()["downloaded"].get<uint64_t>(), fs::file_size(served_dir() / "tgz_nested.tgz"));
}

TEST(MongoshInstall, AnExpectedDigestInUpperCaseWithSpacesStillMatchesAndRedirectsAreFollowed) {
    InstallWorld world;
    std::string upper = nested_digest();
    for (char& c : upper) {
        // The cast to unsigned char is required: toupper has undefined behaviour for negative char
        // values.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    auto status = install_mongosh(*world.app, urls_document(url_of("/redirect/files/tgz_nested.tgz"), "  " + upper + "\t\n"));
    ASSERT_TRUE(status.has_value()) << status.error().message;
    EXPECT_TRUE(status->installed);
}

// Whether the downloaded temporary file is still there after the failure.
enum class Temp { Absent, Present };

struct FailureCase {
    std::string what;
    std::string path;
    std::string digest;   // "" -> the archive's own digest
    std::string expected; // ending in ": " compares as a prefix
    Temp temp;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.what; }

class InstallFailure : public ::testing::TestWithParam<FailureCase> {};

// Runs one failing download over an existing binary and checks three things: the error text, that
// the old binary is unchanged, and which leftovers remain.
TEST_P(InstallFailure, AnswersTheTextAndLeavesTheInstallationAlone) {
    const FailureCase& c = GetParam();
    InstallWorld world;
    fs::create_directories(world.mongosh_dir());
    std::ofstream(world.binary()) << "old binary";

    std::string digest = c.digest.empty() ? nested_digest() : c.digest;
    std::string expected = c.expected;
    // The digest really received is known from the served file, so the table holds a marker
    // instead. The 8 is the length of "{actual}" and must change with it.
    if (auto at = expected.find("{actual}"); at != std::string::npos) {
        expected.replace(at, 8, nested_digest());
    }
    auto status = install_mongosh(*world.app, urls_document(url_of(c.path), digest));
    ASSERT_FALSE(status.has_value());
    if (expected.ends_with(": ")) {
        EXPECT_TRUE(status.error().message.starts_with(expected)) << status.error().message;
    } else {
        EXPECT_EQ(status.error().message, expected);
    }
    EXPECT_EQ(read_whole_file(world.binary()), "old binary");
    // Compared both ways: a case marked Present fails if the file was removed, just as an Absent
    // one fails if it was left.
    EXPECT_EQ(fs::exists(world.temp_file()), c.temp == Temp::Present);
    EXPECT_FALSE(fs::exists(world.mongosh_dir() / "temp_extract"));
}

// Has the 64 characters of a hex SHA-256, so the install gets past the missing-digest refusal and
// fails at the comparison.
const std::string kZeros(64, '0');

// The truncated body is the one row that leaves its temporary file, because it breaks off in the
// middle of the transfer; a completed download with a wrong digest is deleted. The last row shows
// that archive endings are matched by case: ".TGZ" is refused although ".tgz" installs.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallFailure,
    ::testing::Values(
        FailureCase{"digest_mismatch", "/files/tgz_nested.tgz", kZeros,
                    "mongosh checksum verification failed (expected '" + kZeros +
                        "', got '{actual}') \u2014 refusing to execute",
                    Temp::Absent},
        FailureCase{"truncated_body", "/truncated/tgz_nested.tgz", "", "Error while downloading: ", Temp::Present},
        FailureCase{"http_404", "/status/404", "", "Failed to download mongosh: HTTP 404 Not Found", Temp::Absent},
        FailureCase{"http_503", "/status/503", "", "Failed to download mongosh: HTTP 503 Service Unavailable",
                    Temp::Absent},
        FailureCase{"redirect_to_plain_http", "/redirect-http/files/tgz_nested.tgz", "",
                    "Failed to download mongosh: ", Temp::Absent},
        FailureCase{"endless_redirects", "/loop", "", "Failed to download mongosh: ", Temp::Absent},
        FailureCase{"upper_case_ending", "/files/tgz_nested.TGZ", "",
                    "Unsupported archive format: " + archive_server().url("/files/tgz_nested.TGZ"), Temp::Absent}));

TEST(MongoshInstall, AVerifiedButDamagedArchiveKeepsTheOldBinary) {
    InstallWorld world;
    fs::create_directories(world.mongosh_dir());
    std::ofstream(world.binary()) << "old binary";
    // The digest is taken from the damaged zip itself, so verification passes and the error has to
    // come from unpacking. Unlike a broken transfer, this failure removes the temporary file.
    auto status = install_mongosh(
        *world.app, urls_document(url_of("/files/zip_bad_crc.zip"), sha256_of(served_dir() / "zip_bad_crc.zip")));
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().message, "Failed to extract file: Invalid checksum");
    EXPECT_EQ(read_whole_file(world.binary()), "old binary");
    EXPECT_FALSE(fs::exists(world.temp_file()));
}

TEST(MongoshInstall, AnEmptyDigestRefusesBeforeAnyRequestAndCreatesNothing) {
    InstallWorld world;
    // The log may hold requests from earlier tests, so its size is compared before and after
    // instead of with zero.
    const size_t requests_before = archive_server().requests().size();
    // A digest of blanks counts as missing, because surrounding whitespace is trimmed first.
    auto status = install_mongosh(*world.app, urls_document(url_of("/files/tgz_nested.tgz"), "  "));
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().message,
              "mongosh cannot be installed: this build has no SHA-256 digest for the linux-x64 archive \u2014 "
              "refusing to download");
    EXPECT_EQ(archive_server().requests().size(), requests_before);
    EXPECT_FALSE(fs::exists(world.mongosh_dir()));
}

TEST(MongoshInstall, AListThatCannotBeReadFailsWithItsReason) {
    InstallWorld world;
    // The two-element array is a valid artifact, so the first complaint is about the next missing
    // platform. The list is read before anything is created on disk.
    auto status = install_mongosh(*world.app, R"({"darwin-x64": ["a", "b"]})");
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().message, "Failed to parse mongosh URLs: missing field `darwin-arm64`");
    EXPECT_FALSE(fs::exists(world.mongosh_dir()));
}

TEST(MongoshInstall, WhileLockedEveryCommandAnswersTheGateAndNothingIsTouched) {
    InstallWorld world(/*locked=*/true);
    const fs::path list = world.data_dir() / "urls.json";
    // The list is valid, so a refusal below can't be blamed on its contents.
    std::ofstream(list) << urls_document(url_of("/files/tgz_nested.tgz"), nested_digest());
    for (auto* body : {download_mongosh_binary, check_mongosh_binary, uninstall_mongosh_binary}) {
        auto reply = world.call(body, {{"TARNWICK_TEST_MONGOSH_URLS_FILE", list.string()}});
        EXPECT_FALSE(reply.success);
        EXPECT_EQ(reply.value, app_lock::kLockedText);
    }
    EXPECT_FALSE(fs::exists(world.mongosh_dir()));
}

// Waits until the server has seen a request for `path`.
bool wait_for_request(const std::string& path) {
    // Polls 200 times with 25 ms pauses, so it gives up after about five seconds.
    for (int i = 0; i < 200; ++i) {
        for (const auto& seen : archive_server().requests()) {
            // Paths from earlier tests stay in the log, so the caller needs a path that no other
            // test requests, or this returns too early.
            if (seen == path) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

TEST(MongoshInstall, ASecondInstallIsRefusedAndAnUninstallStopsTheRunningOne) {
    InstallWorld world;
    fs::create_directories(world.mongosh_dir());
    std::ofstream(world.binary()) << "old binary";
    const std::string stalled = "/stall/tgz_nested.tgz";
    std::thread first([&] {
        auto status = install_mongosh(*world.app, urls_document(url_of(stalled), nested_digest()));
        ASSERT_FALSE(status.has_value());
        EXPECT_EQ(status.error().message, kInstallStoppedText);
    });
    // Once the server has seen the request, the first install is known to be running. Without this
    // wait the second call could win the race and install normally.
    ASSERT_TRUE(wait_for_request(stalled));

    auto second = install_mongosh(*world.app, urls_document(url_of("/files/tgz_nested.tgz"), nested_digest()));
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().message, kInstallRunningText);

    auto removed = world.call(uninstall_mongosh_binary);
    // Joined before the directory is checked, so the stopped install can no longer write anything
    // into it.
    first.join();
    ASSERT_TRUE(removed.success) << removed.value.dump();
    EXPECT_EQ(removed.value.dump(), R"({"installed":false,"path":null})");
    EXPECT_FALSE(fs::exists(world.mongosh_dir()));
    // The coordinator is shared by the whole process; if it still counted an install as running,
    // later tests would be refused.
    EXPECT_FALSE(InstallCoordinator::shared().install_running());
}

}  // namespace
}  // namespace tarnwick_desktop_lib::shell_module
