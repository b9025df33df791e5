/*
 * Runs the zip and tar.gz extractors over prepared archives and checks both the result and what is
 * left on disk. A table of archive names and expected errors drives one parameterized test, which
 * starts from an existing binary, unpacks over it and then looks for changes or strays. The
 * separate tests pass their own limits, read a zip entry directly through ZipArchive, or start
 * with a leftover extraction directory. The archives and the directory that links point at are
 * shared, while each case writes into a scratch directory of its own.
 */
#include "shell_module/mongosh_extract.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <fstream>

#include "archive_fixtures.h"
#include "shell_module/zip_archive.h"
#include "support/scratch_dir.h"

namespace tarnwick_desktop_lib::shell_module {
namespace {

namespace fs = std::filesystem;
using tarnwick_test::archive_fixtures;
using tarnwick_test::read_whole_file;

// The content is compared only when no error is expected, so a failing case needs just the archive
// and the message.
struct UnpackCase {
    std::string archive;
    std::string expected_error;  // empty: success; ending in ": " compares as a prefix
    std::string content = "expected";  // "expected": the fixture script; else the literal content
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its archive
// instead of dumping the bytes of the struct.
void PrintTo(const UnpackCase& c, std::ostream* out) { *out << c.archive; }

// The assertion returns from this helper only, so a caller carries on with its remaining checks
// after a failure here.
void expect_error(const webshell::Status& result, const std::string& expected) {
    ASSERT_FALSE(result.has_value()) << "expected: " << expected;
    // A text such as "Failed to extract archive: " leaves the detail after it open, while "Failed
    // to extract file: Invalid checksum" must match in full.
    if (expected.ends_with(": ")) {
        EXPECT_TRUE(result.error().message.starts_with(expected)) << result.error().message;
    } else {
        EXPECT_EQ(result.error().message, expected);
    }
}

bool directory_is_empty(const fs::path& dir) { return fs::is_empty(dir); }

// The mongosh directory sits one level down, inside data, so that an entry climbing out by one
// level lands where the test can see it.
class UnpackTest : public ::testing::TestWithParam<UnpackCase> {
protected:
    tarnwick_test::ScratchDir scratch_;
    fs::path mongosh_dir() const { return scratch_ / "data" / "mongosh"; }
    fs::path binary() const { return mongosh_dir() / "mongosh"; }

    // The suffix picks the extractor, and anything not ending in .zip is treated as tar.gz. The
    // status is returned unasserted, since many cases expect a failure.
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
        // A refused archive must not have truncated or replaced the installed binary, even when
        // the error comes late, as with a bad checksum found after decoding.
        EXPECT_EQ(read_whole_file(binary()), "old binary");
    }
    // Temporaries must be gone after success and failure alike, so these checks stand outside the
    // branch.
    EXPECT_FALSE(fs::exists(mongosh_dir() / kTempExtractDirName));
    EXPECT_FALSE(fs::exists(mongosh_dir() / "mongosh.partial"));
    EXPECT_TRUE(directory_is_empty(archive_fixtures().outside));
    // Nothing climbed out of the mongosh directory either.
    for (const auto& entry : fs::directory_iterator(scratch_ / "data")) {
        EXPECT_EQ(entry.path().filename(), "mongosh");
    }
    // Both levels expect the same name: data may hold only the mongosh directory, and that may
    // hold only the mongosh binary. A stray file under any other name fails here.
    for (const auto& entry : fs::directory_iterator(mongosh_dir())) {
        EXPECT_EQ(entry.path().filename(), "mongosh");
    }
}

// These texts come from the extractor's own constants, so rewording one there does not break the
// cases below.
const std::string kUnsafe = kUnsafeZipPath;
const std::string kNoTarMatch = kNotInExtractedFiles;
const std::string kNoZipMatch = kNotInZip;

// A directory or symlink called mongosh does not count as the binary, so those archives end in the
// same error as an empty one. An absolute or climbing path does not by itself fail a tar, unlike
// the zip cases below, but a link leading outside does.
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

// One case for each supported compression method; all of them must yield the same script, byte for
// byte.
INSTANTIATE_TEST_SUITE_P(
    ZipMethods, UnpackTest,
    ::testing::Values(UnpackCase{"zip_stored.zip", ""}, UnpackCase{"zip_deflate.zip", ""},
                      UnpackCase{"zip_deflate64.zip", ""}, UnpackCase{"zip_bzip2.zip", ""},
                      UnpackCase{"zip_lzma.zip", ""}, UnpackCase{"zip_xz.zip", ""}, UnpackCase{"zip_zstd.zip", ""}));

// Order matters here: an unsafe name met before the binary refuses the whole archive, while one
// after the match changes nothing because the search has already ended. A name that goes down and
// back up without leaving the root is accepted.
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

// Shared by the overlong cases, which must report the same text whatever the compression method.
const std::string kOverlong = "Failed to extract file: the entry holds more than the 10 bytes it declares";

// These run with the default limits: 128 MiB for decoder memory and 1024 MiB for the declared size
// of an entry. The 4 GiB case is refused as 4096 MiB. The small-dictionary and raw-block archives
// must still unpack, which shows that the bounds do not reject ordinary streams.
INSTANTIATE_TEST_SUITE_P(
    Bounds, UnpackTest,
    ::testing::Values(
        UnpackCase{"zip_lzma_huge_dictionary.zip",
                   "Failed to extract file: the LZMA stream needs 1537 MiB of memory, more than the 128 MiB allowed"},
        UnpackCase{"zip_xz_huge_dictionary.zip",
                   "Failed to extract file: the XZ stream needs more than the 128 MiB of memory allowed"},
        UnpackCase{"zip_zstd_huge_window.zip",
                   "Failed to extract file: the Zstandard window is larger than the 128 MiB allowed"},
        UnpackCase{"zip_xz_small_dictionary.zip", ""}, UnpackCase{"zip_zstd_raw_block.zip", ""},
        UnpackCase{"zip_overlong_stored.zip", kOverlong}, UnpackCase{"zip_overlong_deflate.zip", kOverlong},
        UnpackCase{"zip_overlong_bzip2.zip", kOverlong}, UnpackCase{"zip_overlong_xz.zip", kOverlong},
        UnpackCase{"zip_overlong_zstd.zip", kOverlong},
        UnpackCase{"zip_declares_4_gib.zip",
                   "Failed to extract file: the entry declares 4096 MiB, more than the 1024 MiB allowed"},
        UnpackCase{"tgz_sparse_past_size.tgz", "Failed to extract archive: entry bin/mongosh holds data past its declared size"}));

// The declared size stops the decoder: the sink never sees more than 10 bytes
// even though each stream decodes to 256 KiB.
TEST(UnpackZip, AnEntryStopsAtItsDeclaredSize) {
    for (const char* name : {"zip_overlong_stored.zip", "zip_overlong_deflate.zip", "zip_overlong_bzip2.zip",
                             "zip_overlong_xz.zip", "zip_overlong_zstd.zip"}) {
        int fd = ::open((archive_fixtures().dir / name).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << name;
        auto archive = ZipArchive::read(fd);
        ASSERT_TRUE(archive.has_value()) << name;
        auto entry = archive->open(0);
        ASSERT_TRUE(entry.has_value()) << name;
        size_t seen = 0;
        // Counts the bytes without storing them and always accepts, so a stop can come only from
        // the entry itself.
        auto copied = entry->copy_to([&seen](std::span<const unsigned char> bytes) {
            seen += bytes.size();
            return webshell::ok();
        });
        EXPECT_FALSE(copied.has_value()) << name;
        // The copy fails, yet up to 10 bytes may already have reached the sink. A caller must
        // therefore discard its partial output on an error.
        EXPECT_LE(seen, 10u) << name;
    }
}

// The limit applies to the running total, not to each entry: 2 x 600 KiB is 1200 KiB, which is
// over 1024 KiB but fits in 2048 KiB together with the binary.
TEST(UnpackTarGz, TheWholeUnpackIsBounded) {
    struct Case {
        uint64_t install_bytes;
        bool unpacks;
    };
    // Two 600 KiB entries and the binary: each entry alone fits in 1 MiB, together they do not.
    for (const Case& c : {Case{1 << 20, false}, Case{2 << 20, true}}) {
        tarnwick_test::ScratchDir scratch;
        const fs::path dir = scratch / "mongosh";
        fs::create_directories(dir);
        std::ofstream(dir / "mongosh") << "old binary";
        // Only install_bytes is set; the other limits keep their defaults.
        auto result = extract_tar_gz(archive_fixtures().dir / "tgz_two_large_entries.tgz", dir, dir / "mongosh",
                                     UnpackLimits{.install_bytes = c.install_bytes});
        if (c.unpacks) {
            ASSERT_TRUE(result.has_value()) << result.error().message;
            EXPECT_EQ(read_whole_file(dir / "mongosh"), archive_fixtures().expected_mongosh);
        } else {
            // The 1 MiB in the message is the limit passed in, so this text fits only the refused
            // case.
            expect_error(result, "Failed to extract archive: the archive unpacks to more than the 1 MiB allowed");
            EXPECT_EQ(read_whole_file(dir / "mongosh"), "old binary");
        }
        EXPECT_FALSE(fs::exists(dir / kTempExtractDirName));
    }
}

TEST(UnpackZip, TheDecoderMemoryBoundIsTheCallers) {
    // The fixture's LZMA stream declares an 8 MiB dictionary (the encoder's default).
    tarnwick_test::ScratchDir scratch;
    const fs::path binary = scratch / "mongosh";
    // 4 MiB is less than the 8 MiB dictionary, so the stream must be refused. The 16 MiB used
    // below leaves room for the dictionary and the decoder's own state.
    auto refused = extract_zip(archive_fixtures().dir / "zip_lzma.zip", binary, UnpackLimits{.decoder_memory = 4 << 20});
    ASSERT_FALSE(refused.has_value());
    // Only the end is compared, which leaves the amount of memory the decoder reports needing
    // open.
    EXPECT_TRUE(refused.error().message.ends_with("more than the 4 MiB allowed")) << refused.error().message;
    auto allowed = extract_zip(archive_fixtures().dir / "zip_lzma.zip", binary, UnpackLimits{.decoder_memory = 16 << 20});
    EXPECT_TRUE(allowed.has_value());
}

// Sets up what an interrupted unpack could leave behind. The existing directory must not make the
// extraction fail, and the stale file in it must be removed along with the rest.
TEST(UnpackTarGz, ALeftoverExtractionDirectoryIsReusedAndRemoved) {
    tarnwick_test::ScratchDir scratch;
    const fs::path dir = scratch / "mongosh";
    fs::create_directories(dir / kTempExtractDirName / "old");
    std::ofstream(dir / kTempExtractDirName / "old" / "stale") << "x";
    auto result = extract_tar_gz(archive_fixtures().dir / "tgz_nested.tgz", dir, dir / "mongosh");
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_FALSE(fs::exists(dir / kTempExtractDirName));
    // The mask keeps just the owner's execute bit, so the test requires a runnable binary without
    // fixing the other permissions.
    EXPECT_EQ(fs::status(dir / "mongosh").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
}

}  // namespace
}  // namespace tarnwick_desktop_lib::shell_module
