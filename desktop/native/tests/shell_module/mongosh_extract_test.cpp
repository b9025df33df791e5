#include "shell_module/mongosh_extract.h"

#include <gtest/gtest.h>

#include <fstream>

#include "archive_fixtures.h"
#include "support/scratch_dir.h"

namespace tarnwick_desktop_lib::shell_module {
namespace {

namespace fs = std::filesystem;
using tarnwick_test::archive_fixtures;
using tarnwick_test::read_whole_file;

struct UnpackCase {
    std::string archive;
    std::string expected_error;  // empty: success; ending in ": " compares as a prefix
    std::string content = "expected";  // "expected": the fixture script; else the literal content
};

void PrintTo(const UnpackCase& c, std::ostream* out) { *out << c.archive; }

void expect_error(const webshell::Status& result, const std::string& expected) {
    ASSERT_FALSE(result.has_value()) << "expected: " << expected;
    if (expected.ends_with(": ")) {
        EXPECT_TRUE(result.error().message.starts_with(expected)) << result.error().message;
    } else {
        EXPECT_EQ(result.error().message, expected);
    }
}

bool directory_is_empty(const fs::path& dir) { return fs::is_empty(dir); }

class UnpackTest : public ::testing::TestWithParam<UnpackCase> {
protected:
    tarnwick_test::ScratchDir scratch_;
    fs::path mongosh_dir() const { return scratch_ / "data" / "mongosh"; }
    fs::path binary() const { return mongosh_dir() / "mongosh"; }

    webshell::Status unpack(const std::string& archive) {
        fs::create_directories(mongosh_dir());
        const fs::path path = archive_fixtures().dir / archive;
        if (archive.ends_with(".zip")) {
            return extract_zip(path, binary());
        }
        return extract_tar_gz(path, mongosh_dir(), binary());
    }
};

TEST_P(UnpackTest, TakesOnlyTheBinaryAndWritesNothingOutside) {
    const UnpackCase& c = GetParam();
    // An earlier installation that a failed unpack must leave as it was.
    fs::create_directories(mongosh_dir());
    std::ofstream(binary()) << "old binary";

    auto result = unpack(c.archive);
    if (c.expected_error.empty()) {
        ASSERT_TRUE(result.has_value()) << result.error().message;
        const std::string expected = c.content == "expected" ? archive_fixtures().expected_mongosh : c.content;
        EXPECT_EQ(read_whole_file(binary()), expected);
    } else {
        expect_error(result, c.expected_error);
        EXPECT_EQ(read_whole_file(binary()), "old binary");
    }
    EXPECT_FALSE(fs::exists(mongosh_dir() / kTempExtractDirName));
    EXPECT_FALSE(fs::exists(mongosh_dir() / "mongosh.partial"));
    EXPECT_TRUE(directory_is_empty(archive_fixtures().outside));
    // Nothing climbed out of the mongosh directory either.
    for (const auto& entry : fs::directory_iterator(scratch_ / "data")) {
        EXPECT_EQ(entry.path().filename(), "mongosh");
    }
    for (const auto& entry : fs::directory_iterator(mongosh_dir())) {
        EXPECT_EQ(entry.path().filename(), "mongosh");
    }
}

const std::string kUnsafe = kUnsafeZipPath;
const std::string kNoTarMatch = kNotInExtractedFiles;
const std::string kNoZipMatch = kNotInZip;

INSTANTIATE_TEST_SUITE_P(
    TarGz, UnpackTest,
    ::testing::Values(UnpackCase{"tgz_nested.tgz", ""}, UnpackCase{"tgz_absolute.tgz", ""},
                      UnpackCase{"tgz_dotdot_skipped.tgz", ""},
                      UnpackCase{"tgz_dir_named_mongosh.tgz", kNoTarMatch},
                      UnpackCase{"tgz_symlink_named_mongosh.tgz", kNoTarMatch},
                      UnpackCase{"tgz_empty.tgz", kNoTarMatch},
                      UnpackCase{"tgz_symlink_escape.tgz", "Failed to extract archive: "},
                      UnpackCase{"tgz_hardlink_escape.tgz", "Failed to extract archive: "},
                      UnpackCase{"tgz_corrupt.tgz", "Failed to extract archive: "},
                      UnpackCase{"missing.tgz", "Failed to open downloaded file: "}));

INSTANTIATE_TEST_SUITE_P(
    ZipMethods, UnpackTest,
    ::testing::Values(UnpackCase{"zip_stored.zip", ""}, UnpackCase{"zip_deflate.zip", ""},
                      UnpackCase{"zip_deflate64.zip", ""}, UnpackCase{"zip_bzip2.zip", ""},
                      UnpackCase{"zip_lzma.zip", ""}, UnpackCase{"zip_xz.zip", ""}, UnpackCase{"zip_zstd.zip", ""}));

INSTANTIATE_TEST_SUITE_P(
    ZipRules, UnpackTest,
    ::testing::Values(UnpackCase{"zip_absolute_first.zip", kUnsafe}, UnpackCase{"zip_dotdot_first.zip", kUnsafe},
                      UnpackCase{"zip_nul_name.zip", kUnsafe}, UnpackCase{"zip_climbs_above.zip", kUnsafe},
                      UnpackCase{"zip_central_order.zip", kUnsafe}, UnpackCase{"zip_down_and_up.zip", ""},
                      UnpackCase{"zip_unsafe_after_match.zip", ""}, UnpackCase{"zip_first_match_wins.zip", ""},
                      UnpackCase{"zip_empty.zip", kNoZipMatch},
                      UnpackCase{"zip_bad_crc.zip", "Failed to extract file: Invalid checksum"},
                      UnpackCase{"zip_encrypted.zip",
                                 "Failed to access file in archive: Password required to decrypt file"},
                      UnpackCase{"zip_unknown_method.zip",
                                 "Failed to access file in archive: Compression method not supported"},
                      UnpackCase{"zip_garbage.zip", "Failed to read ZIP archive: "},
                      UnpackCase{"missing.zip", "Failed to open downloaded file: "}));

TEST(UnpackTarGz, ALeftoverExtractionDirectoryIsReusedAndRemoved) {
    tarnwick_test::ScratchDir scratch;
    const fs::path dir = scratch / "mongosh";
    fs::create_directories(dir / kTempExtractDirName / "old");
    std::ofstream(dir / kTempExtractDirName / "old" / "stale") << "x";
    auto result = extract_tar_gz(archive_fixtures().dir / "tgz_nested.tgz", dir, dir / "mongosh");
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_FALSE(fs::exists(dir / kTempExtractDirName));
    EXPECT_EQ(fs::status(dir / "mongosh").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
}

}  // namespace
}  // namespace tarnwick_desktop_lib::shell_module
