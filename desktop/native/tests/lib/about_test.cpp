#include "lib/about.h"

#include <gtest/gtest.h>

#include "test_world.h"

namespace tarnwick_desktop_lib {
namespace {

using namespace std::chrono;

struct YearCase {
    const char* name;
    system_clock::time_point instant;
    int32_t year;
};

system_clock::time_point at(int y, unsigned m, unsigned d, int hour, int minute) {
    return sys_days{year{y} / month{m} / day{d}} + hours(hour) + minutes(minute);
}

class UtcYear : public ::testing::TestWithParam<YearCase> {};

TEST_P(UtcYear, IsTheYearOfTheUtcDate) { EXPECT_EQ(utc_year_of(GetParam().instant), GetParam().year); }

// The cases sit at the edges of the calendar: 400 days before the epoch falls in 1968 yet must
// give 1970, 2000 has a 29 February and 2100 has none. The names become part of the test names, so
// they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Instants, UtcYear,
    ::testing::Values(YearCase{"Epoch", system_clock::time_point{}, 1970},
                      YearCase{"BeforeTheEpoch", system_clock::time_point{} - hours(24 * 400), 1970},
                      YearCase{"LastHalfHourOf2024", at(2024, 12, 31, 23, 30), 2024},
                      YearCase{"FirstHalfHourOf2025", at(2025, 1, 1, 0, 30), 2025},
                      YearCase{"LeapDay2024", at(2024, 2, 29, 12, 0), 2024},
                      YearCase{"EndOfFebruary2100", at(2100, 2, 28, 23, 59), 2100},
                      YearCase{"FirstOfMarch2000", at(2000, 3, 1, 0, 0), 2000},
                      YearCase{"LastOfFebruary2000", at(2000, 2, 29, 23, 59), 2000},
                      YearCase{"NewYear2200", at(2200, 1, 1, 0, 0), 2200}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(AboutMetadata, FilledFromTheProductIdentity) {
    testing::TestWorld world;
    auto about = build_about_metadata(*world.make_app(), 2025);
    EXPECT_EQ(about.name, "Tarnwick");
    EXPECT_EQ(about.version, "1.2.20");
    EXPECT_FALSE(about.short_version);
    ASSERT_TRUE(about.authors);
    EXPECT_EQ(*about.authors, std::vector<std::string>{"Tarnwick Labs"});
    EXPECT_EQ(about.comments, "Tarnwick, a desktop client for MongoDB");
    EXPECT_EQ(about.copyright, "\u00a9 2025 Tarnwick Labs");
    EXPECT_FALSE(about.license);
    EXPECT_EQ(about.website, "https://tarnwick.invalid");
    EXPECT_EQ(about.website_label, "Visit Our Website");
    EXPECT_FALSE(about.credits);
    EXPECT_FALSE(about.icon_name);
}

TEST(AboutMetadata, AClockBefore1970GivesTheCopyrightYear1970) {
    testing::TestWorld world;
    // One hour before the epoch is still 1969, so this shows the lower bound carrying through to
    // the visible text.
    auto about = build_about_metadata(*world.make_app(), utc_year_of(system_clock::time_point{} - hours(1)));
    EXPECT_EQ(about.copyright, "\u00a9 1970 Tarnwick Labs");
}

}  // namespace
}  // namespace tarnwick_desktop_lib
