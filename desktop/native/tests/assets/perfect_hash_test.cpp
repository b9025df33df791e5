/*
 * Checks the perfect hash from both ends: a layout is built for a set of keys, then a map made
 * from that layout has to find them again. The builder yields a slot for each key and displacement
 * pairs; the test fills the entry table by those slots and looks up with the same hash key. The
 * last two tests cover a map without pairs and the slot arithmetic by itself.
 */
#include "assets/perfect_hash.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "assets/table_builder.h"

namespace webshell::assets {
namespace {

struct Keyed {
    std::string_view key;
};
using Map = PerfectHashMap<Keyed, &Keyed::key>;

std::vector<std::string> many_keys(size_t count) {
    std::vector<std::string> keys;
    for (size_t i = 0; i < count; ++i) {
        keys.push_back("/_app/static/chunk-" + std::to_string(i * 7919) + ".js");
    }
    return keys;
}

class PerfectHashLayoutTest : public ::testing::TestWithParam<size_t> {};

TEST_P(PerfectHashLayoutTest, SendsEveryKeyToItsOwnSlotAndFindsItThere) {
    const std::vector<std::string> keys = many_keys(GetParam());
    // A given hash_key may leave a bucket without a pair; the builder then
    // tries another, and so does this test.
    uint64_t hash_key = 0x1234abcdULL;
    std::optional<PerfectHashLayout> layout;
    // The key is incremented before each try, so when the loop ends hash_key is the one that
    // produced the layout. The map below must get that same value, or its lookups would compute
    // other slots.
    for (int attempt = 0; attempt < 100 && !layout; ++attempt) {
        layout = layout_perfect_hash(keys, ++hash_key);
    }
    ASSERT_TRUE(layout.has_value());
    // One pair per bucket of five keys, rounded up: 5 keys give (5 + 4) / 5 = 1 pair, 6 keys give
    // 2.
    EXPECT_EQ(layout->displacements.size(), (keys.size() + 4) / 5);
    std::set<uint32_t> slots(layout->slot_of_key.begin(), layout->slot_of_key.end());
    EXPECT_EQ(slots.size(), keys.size()) << "two keys share a slot";

    // The entries only view the strings in keys, so keys has to outlive both entries and map.
    std::vector<Keyed> entries(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        entries[layout->slot_of_key[i]] = Keyed{keys[i]};
    }
    for (const auto& pair : layout->displacements) {
        EXPECT_LT(pair.d1, keys.size());
        EXPECT_LT(pair.d2, keys.size());
    }
    Map map{layout->displacements, entries, hash_key};
    for (const std::string& key : keys) {
        const Keyed* found = map.find(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(found->key, key);
    }
    EXPECT_EQ(map.find("/_app/static/chunk-missing.js"), nullptr);
}

// 5 and 6 lie on either side of the step from one bucket to two.
INSTANTIATE_TEST_SUITE_P(Sizes, PerfectHashLayoutTest, ::testing::Values(1, 2, 5, 6, 23, 374, 1000));

TEST(PerfectHashMap, WithoutDisplacementPairsEveryKeyIsAbsent) {
    const Keyed only[] = {{"/index.html"}};
    Map map{{}, only, 42};
    EXPECT_EQ(map.find("/index.html"), nullptr);
    EXPECT_FALSE(candidate_slot({}, 1, 42, "/index.html").has_value());
}

TEST(PerfectHashMap, TheSlotRuleWrapsInThirtyTwoBits) {
    // With 64-bit sums the first case would be 3 * 2^32, which leaves 5 modulo 7 instead of 0.
    KeyHashes hashes{.g = 0, .f1 = 0xffffffffu, .f2 = 0xffffffffu};
    // (3 + 0xffffffff * 2 + 0xffffffff) mod 2^32 = 0, then mod 7.
    EXPECT_EQ(displaced_slot(hashes, DisplacementPair{2, 3}, 7), 0u);
    // A zero d1 drops the f1 term: 10 + 0xffffffff wraps to 9, and 9 mod 7 is slot 2.
    EXPECT_EQ(displaced_slot(hashes, DisplacementPair{0, 10}, 7), (10u + 0xffffffffu) % 7u);
}

}  // namespace
}  // namespace webshell::assets
