/*
 * Checks the registry that holds one shared object per type.
 */
#include "core/managed_state.h"

#include <gtest/gtest.h>

namespace webshell {
namespace {

struct Counter {
    int value = 0;
};

// The second Counter is refused and the first pointer stays in place. A type that was never
// registered reads as null.
TEST(StateRegistry, ReadBeforeRegistrationIsNothingAndTheFirstRegistrationWins) {
    StateRegistry registry;
    EXPECT_EQ(registry.try_get<Counter>(), nullptr);
    auto first = std::make_shared<Counter>(Counter{1});
    EXPECT_TRUE(registry.manage(first));
    EXPECT_FALSE(registry.manage(std::make_shared<Counter>(Counter{2})));
    EXPECT_EQ(registry.try_get<Counter>(), first);
    EXPECT_EQ(registry.try_get<int>(), nullptr);
}

}  // namespace
}  // namespace webshell
