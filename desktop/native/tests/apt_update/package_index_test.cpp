/*
 * Checks the three steps around a Debian package index: deriving its address from the update
 * endpoint, turning the response body into UTF-8, and picking the highest listed version of one
 * package. Each step is tested by itself on literal text, so no network is involved. Input that
 * yields no answer is expected as nullopt, not as an error.
 */
#include "apt_update/package_index.h"

#include <gtest/gtest.h>

namespace tarnwick_desktop_lib::apt_update {
namespace {

struct IndexCase {
    const char* name;
    const char* index;
    std::optional<std::string> best;
};

class PackageIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(PackageIndex, FindsTheHighestVersionOfOurPackage) {
    EXPECT_EQ(best_listed_version(GetParam().index), GetParam().best);
}

// A Package line, not an empty line, decides whose Version follows. In same_prefix_other_package
// the second Package line ends ours without a gap, so 9.9.9 is not taken; in
// empty_line_keeps_stanza the gap changes nothing and 1.2.23 still counts. Names must match in
// full after trimming, and the order of the entries does not matter.
INSTANTIATE_TEST_SUITE_P(
    Table, PackageIndex,
    ::testing::Values(
        IndexCase{"listed_twice", "Package: tarn-wick\nVersion: 1.2.22\n\nPackage: tarn-wick\nVersion: 1.2.21\n",
                  "1.2.22"},
        IndexCase{"later_is_higher", "Package: tarn-wick\nVersion: 1.2.21\n\nPackage: tarn-wick\nVersion: 1.3.0\n",
                  "1.3.0"},
        IndexCase{"same_prefix_other_package",
                  "Package: tarn-wick\nVersion: 1.2.21\nPackage: tarn-wick-dbg\nVersion: 9.9.9\n", "1.2.21"},
        IndexCase{"empty_line_keeps_stanza", "Package: tarn-wick\n\nArchitecture: amd64\nVersion: 1.2.23\n", "1.2.23"},
        IndexCase{"crlf_and_padding", "Package:   tarn-wick  \r\nVersion:  1.2.24 \r\n", "1.2.24"},
        IndexCase{"other_package_only", "Package: other\nVersion: 5.0.0\n", std::nullopt},
        IndexCase{"html_error_page", "<html><body>404 Not Found</body></html>", std::nullopt},
        // A version that does not parse must not hide a later valid one.
        IndexCase{"unparsable_first", "Package: tarn-wick\nVersion: 1.2.22~rc1\nPackage: tarn-wick\nVersion: 1.2.22\n",
                  "1.2.22"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(PackageIndexUrl, UsesTheUpdateEndpointsHost) {
    // Scheme, host and port 8443 are kept, while the whole endpoint path with its placeholders is
    // replaced by the index path.
    EXPECT_EQ(package_index_url("https://download.example:8443/v1/update/{{target}}/{{arch}}/{{current_version}}"),
              "https://download.example:8443/apt/dists/stable/main/binary-amd64/Packages");
    // A plain http endpoint yields no index address.
    EXPECT_EQ(package_index_url("http://download.example/v1/update"), std::nullopt);
}

TEST(PackageIndexBody, DecodesLatin1AndKeepsUtf8) {
    // The single Latin-1 byte E9 becomes the two UTF-8 bytes C3 A9. Without a declared charset, or
    // without any content type, bytes that are already UTF-8 must pass unchanged, or they would be
    // encoded twice.
    EXPECT_EQ(decode_index_body("caf\xE9", "text/plain; charset=ISO-8859-1"), "caf\xC3\xA9");
    EXPECT_EQ(decode_index_body("caf\xC3\xA9", "text/plain"), "caf\xC3\xA9");
    EXPECT_EQ(decode_index_body("caf\xC3\xA9", std::nullopt), "caf\xC3\xA9");
}

}  // namespace
}  // namespace tarnwick_desktop_lib::apt_update
