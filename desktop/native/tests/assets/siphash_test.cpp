/*
 * Compares the SipHash functions with known results: SipHash-2-4 with reference vectors in 64-bit
 * and 128-bit form, and SipHash-1-3 with values from another implementation. The small helpers
 * turn text, counted bytes and output bytes into the forms the functions take and return. The last
 * test checks how the wide mode relates to its key and to the narrow mode.
 */
#include "assets/siphash.h"

#include <gtest/gtest.h>

#include <vector>

namespace webshell::assets {
namespace {

// The span borrows the text's memory, so the text has to outlive it.
std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The reference's key 00 01 .. 0f and messages 00 01 .. (n-1).
constexpr uint64_t kRefK0 = 0x0706050403020100ULL;
// Key bytes are read as little-endian words: byte 08 comes first and lands in the lowest position.
constexpr uint64_t kRefK1 = 0x0f0e0d0c0b0a0908ULL;

std::vector<uint8_t> counting_message(size_t length) {
    std::vector<uint8_t> message(length);
    for (size_t i = 0; i < length; ++i) {
        message[i] = static_cast<uint8_t>(i);
    }
    return message;
}

// Byte 0 becomes the lowest byte, so a3 81 7f 04 ba 25 a8 e6 reads as 0xe6a825ba047f81a3. Each
// byte is widened before the shift, as a shift by 32 or more would not fit an int.
uint64_t le_word(const uint8_t (&bytes)[16], size_t at) {
    uint64_t word = 0;
    for (size_t i = 0; i < 8; ++i) {
        word |= uint64_t{bytes[at + i]} << (8 * i);
    }
    return word;
}

TEST(SipHash, MatchesTheReferenceSipHash24Vectors) {
    EXPECT_EQ(siphash_64(2, 4, kRefK0, kRefK1, counting_message(0)), 0x726fdb47dd0e0e31ULL);
    EXPECT_EQ(siphash_64(2, 4, kRefK0, kRefK1, counting_message(1)), 0x74f839c593dc67fdULL);
    // 63 bytes make seven full 8-byte words and the longest possible tail of seven bytes; length 0
    // above has neither.
    EXPECT_EQ(siphash_64(2, 4, kRefK0, kRefK1, counting_message(63)), 0x958a324ceb064572ULL);
    // The 128-bit mode's first vector, as output bytes.
    const uint8_t expected[16] = {0xa3, 0x81, 0x7f, 0x04, 0xba, 0x25, 0xa8, 0xe6,
                                  0x6d, 0xf6, 0x72, 0x14, 0xc7, 0x55, 0x02, 0x93};
    SipHash128 wide = siphash_128(2, 4, kRefK0, kRefK1, counting_message(0));
    EXPECT_EQ(wide.h1, le_word(expected, 0));
    EXPECT_EQ(wide.h2, le_word(expected, 8));
}

// SipHash-1-3 with a zero key, as CPython computes hash(bytes) under
// PYTHONHASHSEED=0 (values taken from python3 -c "hash(b'...')").
TEST(SipHash, MatchesAnIndependentSipHash13) {
    struct Case {
        std::string_view message;
        uint64_t expected;
    };
    // The lengths cover a tail only ("a"), exactly one word ("abcdefgh") and a word plus three
    // bytes ("/index.html").
    const Case cases[] = {
        {"a", 0x407448d2b89b1813ULL},
        {"abcdefgh", 0x3f7b849c0b8e35eaULL},
        {"/index.html", 0x400c586a6e2df20aULL},
        {"/_app/static/index-B41Bm7yA.js", 0xdba76152c2cbe264ULL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(siphash_64(1, 3, 0, 0, bytes_of(c.message)), c.expected) << c.message;
    }
}

TEST(SipHash, TheWideModeDiffersFromTheNarrowOneAndDependsOnTheSecondKeyWord) {
    SipHash128 a = siphash13_128(0, 1, "/index.html");
    SipHash128 b = siphash13_128(0, 2, "/index.html");
    EXPECT_NE(a, b);
    // The wide result must not simply be the narrow hash with a second word added.
    EXPECT_NE(a.h1, siphash_64(1, 3, 0, 1, bytes_of("/index.html")));
    EXPECT_EQ(a, siphash13_128(0, 1, "/index.html"));
}

}  // namespace
}  // namespace webshell::assets
