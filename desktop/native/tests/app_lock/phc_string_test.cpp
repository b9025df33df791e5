/*
 * Checks the text layer under the stored hash: splitting a PHC string into fields, joining them
 * again, and the unpadded base64 used for salt and hash. Parsing judges structure only, so an
 * algorithm this program cannot verify still parses. Whatever parses in these cases must format
 * back to exactly the same text, which ties the two functions together.
 */
#include "app_lock/phc_string.h"

#include <gtest/gtest.h>

namespace tarnwick_desktop_lib::app_lock {
namespace {

TEST(PhcString, ParsesEveryField) {
    auto phc = parse_phc_string("$argon2id$v=19$m=19456,t=2,p=1$c29tZXNhbHQ$aGFzaA");
    ASSERT_TRUE(phc.has_value());
    EXPECT_EQ(phc->algorithm, "argon2id");
    EXPECT_EQ(phc->version, 19u);
    // Parameter values stay as text and in their written order, which lets formatting reproduce
    // the input exactly.
    EXPECT_EQ(phc->params, (std::vector<PhcParam>{{"m", "19456"}, {"t", "2"}, {"p", "1"}}));
    EXPECT_EQ(phc->salt, "c29tZXNhbHQ");
    EXPECT_EQ(phc->hash, "aGFzaA");
    EXPECT_EQ(format_phc_string(*phc), "$argon2id$v=19$m=19456,t=2,p=1$c29tZXNhbHQ$aGFzaA");
}

// The two field flags matter only when parses is true; the refused cases set them to false.
struct ShapeCase {
    const char* text;
    bool parses;
    bool has_salt;
    bool has_hash;
};

class PhcShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(PhcShape, StructureOnly) {
    const ShapeCase& c = GetParam();
    auto phc = parse_phc_string(c.text);
    // Stops the test on a mismatch, so the block below runs only for cases that were meant to
    // parse.
    ASSERT_EQ(phc.has_value(), c.parses) << c.text;
    if (phc) {
        EXPECT_EQ(phc->salt.has_value(), c.has_salt) << c.text;
        EXPECT_EQ(phc->hash.has_value(), c.has_hash) << c.text;
        EXPECT_EQ(format_phc_string(*phc), c.text);
    }
}

// Version, parameters, salt and hash may each be absent, but a hash cannot come without a salt.
// Refused are empty fields, a leading zero as in v=019, repeated parameter names, padding, and
// anything after the hash, even a lone "$". "aGFzaB" fails on its last character: six characters
// carry 36 bits for 4 bytes, and B sets one of the 4 spare bits, which must be zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhcShape,
    ::testing::Values(ShapeCase{"$argon2id", true, false, false},
                      ShapeCase{"$argon2id$v=19", true, false, false},
                      ShapeCase{"$argon2id$m=1,t=2", true, false, false},
                      ShapeCase{"$argon2id$c29tZXNhbHQ$aGFzaA", true, true, true},
                      ShapeCase{"$argon2id$v=16$c29tZXNhbHQ", true, true, false},
                      ShapeCase{"$scrypt$ln=15,r=8,p=1$c29tZXNhbHQ$aGFzaA", true, true, true},
                      ShapeCase{"", false, false, false},
                      ShapeCase{"argon2id$v=19$m=1$c29tZXNhbHQ$aGFzaA", false, false, false},
                      ShapeCase{"$", false, false, false},
                      ShapeCase{"$Argon2id$c29tZXNhbHQ$aGFzaA", false, false, false},
                      ShapeCase{"$argon2id$$c29tZXNhbHQ$aGFzaA", false, false, false},
                      ShapeCase{"$argon2id$v=$c29tZXNhbHQ$aGFzaA", false, false, false},
                      ShapeCase{"$argon2id$v=019$c29tZXNhbHQ$aGFzaA", false, false, false},
                      ShapeCase{"$argon2id$v=x$c29tZXNhbHQ$aGFzaA", false, false, false},
                      ShapeCase{"$argon2id$m=1,m=2$c29tZXNhbHQ$aGFzaA", false, false, false},
                      ShapeCase{"$argon2id$m=1,,t=2$c29tZXNhbHQ$aGFzaA", false, false, false},
                      ShapeCase{"$argon2id$m=$c29tZXNhbHQ$aGFzaA", false, false, false},
                      ShapeCase{"$argon2id$m=1$c29tZXNhbHQ=$aGFzaA", false, false, false},
                      ShapeCase{"$argon2id$m=1$c29tZXNhbHQ$aGFzaA$extra", false, false, false},
                      ShapeCase{"$argon2id$m=1$c29t_XNhbHQ$aGFzaA", false, false, false},
                      ShapeCase{"$argon2id$m=1$c29tZXNhbHQ$aGFzaB", false, false, false},
                      ShapeCase{"$argon2id$m=1$c29tZXNhbHQ$aGFzaA$", false, false, false}));

TEST(B64, MatchesTheStandardAlphabetWithoutPadding) {
    struct Vector {
        std::string bytes;
        const char* text;
    };
    // The inputs cover each remainder of the length divided by 3. The bytes fb ff split into the
    // values 62, 63 and 60, which are "+", "/" and "8", so both special characters of the standard
    // alphabet appear.
    for (const Vector& v : {Vector{"", ""}, Vector{"f", "Zg"}, Vector{"fo", "Zm8"}, Vector{"foo", "Zm9v"},
                            Vector{"foob", "Zm9vYg"}, Vector{"\xfb\xff", "+/8"}}) {
        std::vector<uint8_t> bytes(v.bytes.begin(), v.bytes.end());
        EXPECT_EQ(b64_encode(bytes), v.text);
        auto decoded = b64_decode(v.text);
        ASSERT_TRUE(decoded.has_value()) << v.text;
        EXPECT_EQ(*decoded, bytes);
    }
    EXPECT_FALSE(b64_decode("Zg==").has_value());
    // A single character holds 6 bits, too few for one byte.
    EXPECT_FALSE(b64_decode("Z").has_value());
    EXPECT_FALSE(b64_decode("Zh").has_value());  // stray trailing bits
    // "-" belongs to the URL alphabet, which is not accepted here.
    EXPECT_FALSE(b64_decode("Zm-v").has_value());
}

}  // namespace
}  // namespace tarnwick_desktop_lib::app_lock
