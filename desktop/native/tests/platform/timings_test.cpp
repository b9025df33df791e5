/*
 * Checks the table of named durations, where each key brings its own default and a text of
 * comma-separated name=value pairs can override it.
 */
#include "core/timings.h"

#include <gtest/gtest.h>

namespace webshell {
namespace {

constexpr TimingKey kWatchdog{"test.watchdog", std::chrono::seconds(20)};

TEST(Timings, DefaultsUntilOverriddenAndOverridesParseFromText) {
    Timings timings;
    EXPECT_EQ(timings.get(kWatchdog), std::chrono::seconds(20));
    ASSERT_TRUE(timings.load_overrides("test.watchdog=250ms,other=2s"));
    EXPECT_EQ(timings.get(kWatchdog), Duration(250));
    // The key's default is 1 ms, but the override is found by name, so 2s gives 2000 ms.
    EXPECT_EQ(timings.get(TimingKey{"other", Duration(1)}), Duration(2000));
    timings.clear_overrides();
    EXPECT_EQ(timings.get(kWatchdog), std::chrono::seconds(20));
}

// Parsing is all or nothing: in the last case the valid first pair must not take effect because
// the second is broken.
TEST(Timings, MalformedOverridesChangeNothing) {
    Timings timings;
    for (const char* bad : {"test.watchdog", "test.watchdog=5", "test.watchdog=5min", "=5ms", "test.watchdog=-1ms",
                            "test.watchdog=1ms,broken"}) {
        EXPECT_FALSE(timings.load_overrides(bad)) << bad;
        EXPECT_EQ(timings.get(kWatchdog), std::chrono::seconds(20)) << bad;
    }
}

}  // namespace
}  // namespace webshell
