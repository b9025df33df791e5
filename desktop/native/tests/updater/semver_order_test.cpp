/*
 * Checks how compare_versions orders versions that SemanticVersion::parse has accepted. The
 * parameterised test runs each pair in both directions, so an ordering that answers less for
 * everything fails too. A separate test covers two texts that must rank as equal.
 */
#include "updater/semver_order.h"

#include <gtest/gtest.h>

namespace webshell::updater {
namespace {

struct OrderCase {
    const char* lower;
    const char* higher;
};

class VersionOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(VersionOrder, LowerRanksBelowHigher) {
    auto lower = SemanticVersion::parse(GetParam().lower);
    auto higher = SemanticVersion::parse(GetParam().higher);
    // Both texts must parse before the results are dereferenced, so a parse failure ends the test
    // here.
    ASSERT_TRUE(lower && higher);
    EXPECT_EQ(compare_versions(*lower, *higher), std::strong_ordering::less);
    EXPECT_EQ(compare_versions(*higher, *lower), std::strong_ordering::greater);
}

// 1.2.9 against 1.2.10 and beta.2 against beta.11 would swap if compared as text. A numeric
// identifier ranks below a word, and of two prereleases with the same start the longer ranks
// higher.
INSTANTIATE_TEST_SUITE_P(Precedence, VersionOrder,
                         ::testing::Values(OrderCase{"1.2.20", "1.2.21"}, OrderCase{"1.2.99", "1.3.0"},
                                           OrderCase{"1.9.9", "2.0.0"}, OrderCase{"1.2.9", "1.2.10"},
                                           OrderCase{"1.3.0-beta.1", "1.3.0"}, OrderCase{"1.3.0-alpha", "1.3.0-beta"},
                                           OrderCase{"1.3.0-beta.2", "1.3.0-beta.11"},
                                           OrderCase{"1.3.0-1", "1.3.0-alpha"},
                                           OrderCase{"1.3.0-alpha", "1.3.0-alpha.1"}));

TEST(VersionOrder, BuildMetadataDoesNotCount) {
    auto a = SemanticVersion::parse("1.2.21+build.5");
    auto b = SemanticVersion::parse("1.2.21");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(compare_versions(*a, *b), std::strong_ordering::equal);
}

}  // namespace
}  // namespace webshell::updater
