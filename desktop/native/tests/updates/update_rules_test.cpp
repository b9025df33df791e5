/*
 * Pins the rules that need no server or app: how a version text is split into three numbers, when
 * a manifest makes an update mandatory, and how check results turn into JSON. The mandatory rule
 * builds on the version rule, since a minimum version that doesn't parse has no effect. The tables
 * pass plain values in, so a new case is just another row.
 */
#include <gtest/gtest.h>

#include "updates/update_check.h"
#include "updates/update_check_record.h"
#include "updates/version_triplet.h"

namespace tarnwick_desktop_lib::updates {
namespace {

using Triplet = std::tuple<uint64_t, uint64_t, uint64_t>;

TEST(VersionTriplet, ExactlyThreeDecimalParts) {
    EXPECT_EQ(parse_version_triplet("2.0.0"), (Triplet{2, 0, 0}));
    EXPECT_EQ(parse_version_triplet(" 1.2.20 "), (Triplet{1, 2, 20}));
    EXPECT_EQ(parse_version_triplet("+1.+2.+3"), (Triplet{1, 2, 3}));
    // Each part needs at least one digit: a leading plus is accepted, but a plus alone or a minus
    // is not. The last entry is 2^64, one more than uint64_t can hold, and must be refused instead
    // of wrapping to 0.
    for (const char* bad : {"2.0", "2.0.0.1", "2.0.0-beta", "", "1..2", "+.1.2", "a.b.c", "1.2.-3",
                            "18446744073709551616.0.0"}) {
        EXPECT_EQ(parse_version_triplet(bad), std::nullopt) << bad;
    }
}

struct MandatoryCase {
    const char* name;
    const char* manifest;
    const char* running;
    bool mandatory;
};

class Mandatory : public ::testing::TestWithParam<MandatoryCase> {};

TEST_P(Mandatory, FromTheTarnwickObject) {
    auto manifest = nlohmann::json::parse(GetParam().manifest);
    EXPECT_EQ(mandatory_from_manifest(manifest, GetParam().running), GetParam().mandatory);
}

// Either the flag or the minimum is enough to make an update mandatory. The comparison is strict,
// so running exactly the minimum is allowed. Values of the wrong type count as absent. Parts
// compare as numbers: 1.9.99 is below 1.10.0 because 9 is less than 10, though as text "1.9" would
// sort after "1.10".
INSTANTIATE_TEST_SUITE_P(
    Table, Mandatory,
    ::testing::Values(
        MandatoryCase{"no_object", R"({"version": "1.2.21"})", "1.2.20", false},
        MandatoryCase{"flag_true", R"({"tarnwick": {"mandatory": true}})", "1.2.20", true},
        MandatoryCase{"flag_false", R"({"tarnwick": {"mandatory": false}})", "1.2.20", false},
        MandatoryCase{"flag_as_text", R"({"tarnwick": {"mandatory": "true"}})", "1.2.20", false},
        MandatoryCase{"below_minimum", R"({"tarnwick": {"minSupportedVersion": "1.3.0"}})", "1.2.20", true},
        MandatoryCase{"at_minimum", R"({"tarnwick": {"minSupportedVersion": "1.2.20"}})", "1.2.20", false},
        MandatoryCase{"minimum_two_parts", R"({"tarnwick": {"mandatory": false, "minSupportedVersion": "1.3"}})",
                      "1.2.20", false},
        MandatoryCase{"minimum_two_parts_flag_true",
                      R"({"tarnwick": {"mandatory": true, "minSupportedVersion": "1.3"}})", "1.2.20", true},
        MandatoryCase{"minimum_not_text", R"({"tarnwick": {"minSupportedVersion": 2}})", "1.2.20", false},
        MandatoryCase{"object_of_other_type", R"({"tarnwick": [true]})", "1.2.20", false},
        MandatoryCase{"minor_compared_before_patch", R"({"tarnwick": {"minSupportedVersion": "1.10.0"}})", "1.9.99",
                      true}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// Absent texts stay in the output as null instead of being dropped. Only an available update fills
// availableVersion and only an error fills error; the time is passed in, which keeps the expected
// text fixed.
TEST(UpdateCheckRecordJson, KeysInOrderAndNullsForAbsentTexts) {
    UpdateInfo info{"1.2.20", "1.2.21", std::nullopt, std::nullopt, false, true};
    EXPECT_EQ(to_json(record_for(Available{info}, 42)).dump(),
              R"({"checkedAt":42,"outcome":"available","availableVersion":"1.2.21","error":null})");
    EXPECT_EQ(to_json(record_for(UpToDate{}, 7)).dump(),
              R"({"checkedAt":7,"outcome":"upToDate","availableVersion":null,"error":null})");
    EXPECT_EQ(to_json(record_for(CheckError{"boom"}, 9)).dump(),
              R"({"checkedAt":9,"outcome":"error","availableVersion":null,"error":"boom"})");
    EXPECT_EQ(to_json(info).dump(),
              R"({"currentVersion":"1.2.20","version":"1.2.21","notes":null,"pubDate":null,"mandatory":false,)"
              R"("canSelfInstall":true})");
}

}  // namespace
}  // namespace tarnwick_desktop_lib::updates
