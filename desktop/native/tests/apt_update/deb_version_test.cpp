/*
 * Checks how a Debian version text is reduced to three numbers and how two such texts are
 * compared. A table drives the parser through accepted and refused spellings, with nullopt
 * standing for refused. The comparison tests then use whole version texts, so they cover parsing
 * and ordering together.
 */
#include "apt_update/deb_version.h"

#include <gtest/gtest.h>

namespace tarnwick_desktop_lib::apt_update {
namespace {

struct ParseCase {
    const char* text;
    std::optional<DebVersionTriplet> expected;
};

class DebVersionParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DebVersionParse, ReadsTheFirstThreeNumbers) {
    EXPECT_EQ(parse_deb_version(GetParam().text), GetParam().expected) << GetParam().text;
}

// In "1:1.2.22-1ubuntu1" the epoch before the colon and the revision after the hyphen are dropped,
// leaving 1, 2, 22. With two colons the text after the last one counts. A fourth number is
// ignored, but fewer than three, an empty part or a bare sign refuses the whole text. The last two
// rows sit on the 64-bit limit: the largest unsigned value is kept, and one more is refused
// instead of wrapping to 0.
INSTANTIATE_TEST_SUITE_P(
    Table, DebVersionParse,
    ::testing::Values(ParseCase{"1.2.22", DebVersionTriplet{1, 2, 22}},
                      ParseCase{"  1.2.22\n", DebVersionTriplet{1, 2, 22}},
                      ParseCase{"1:1.2.22-1ubuntu1", DebVersionTriplet{1, 2, 22}},
                      ParseCase{"2:3:1.2.3", DebVersionTriplet{1, 2, 3}},
                      ParseCase{"1.2.22.7", DebVersionTriplet{1, 2, 22}},
                      ParseCase{"+1.+2.+3", DebVersionTriplet{1, 2, 3}},
                      ParseCase{"1.2.22~rc1", std::nullopt}, ParseCase{"1.2", std::nullopt},
                      ParseCase{"1..2", std::nullopt}, ParseCase{"1.+.2", std::nullopt},
                      ParseCase{"1.-2.3", std::nullopt}, ParseCase{"", std::nullopt},
                      ParseCase{"18446744073709551616.0.0", std::nullopt},
                      ParseCase{"18446744073709551615.0.0", DebVersionTriplet{18446744073709551615ull, 0, 0}}));

TEST(DebVersionNewer, ComparesTripletsAndNeverCountsUnparsableVersions) {
    EXPECT_TRUE(deb_version_newer("1.2.21", "1.2.20"));
    // Parts compare as numbers: 10 is above 9, although "1.10.0" sorts before "1.9.99" as text.
    EXPECT_TRUE(deb_version_newer("1.10.0", "1.9.99"));
    EXPECT_TRUE(deb_version_newer("1:1.2.22-1ubuntu1", "1.2.21"));
    EXPECT_FALSE(deb_version_newer("1.2.20", "1.2.20"));
    EXPECT_FALSE(deb_version_newer("1.2.20-5", "1.2.20-1")) << "the revision is dropped";
    EXPECT_FALSE(deb_version_newer("1.2.22~rc1", "1.2.20"));
    // A version that does not parse makes the answer false on either side, so even a valid
    // candidate is not newer than garbage.
    EXPECT_FALSE(deb_version_newer("1.2.20", "garbage"));
}

}  // namespace
}  // namespace tarnwick_desktop_lib::apt_update
