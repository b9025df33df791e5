/*
 * Covers the life of the master password: length rules, hashing with a fresh salt, checking
 * against a stored string, and the growing wait after wrong attempts. The checks pass an
 * AppLockData and an instant to verify_master_password, which updates the failure count and the
 * end of the lockout in that data. Stored strings come from our own writer, from the reference
 * encoder and from literals, so reading is tested apart from writing. A string that cannot be read
 * must give its own error without counting as a wrong password.
 */
#include "app_lock/master_password.h"

#include <argon2.h>

#include <gtest/gtest.h>

#include <regex>

#include "app_lock/argon2_verifier.h"
#include "app_lock/phc_string.h"

namespace tarnwick_desktop_lib::app_lock {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// In the order m, t, p: 256 KiB, one pass, one lane. It keeps tests quick where the cost is not
// what they check.
constexpr Argon2Params kCheap{256, 1, 1};

// The reference implementation's own encoder, so the strings we accept are not
// only the ones our writer produces.
std::string reference_encoded(argon2_type type, uint32_t version, uint32_t m, uint32_t t, uint32_t p,
                              const std::string& password, const std::string& salt) {
    std::string encoded(256, '\0');
    std::vector<uint8_t> hash(32);
    int rc = argon2_hash(t, m, p, password.data(), password.size(), salt.data(), salt.size(), hash.data(),
                         hash.size(), encoded.data(), encoded.size(), type, version);
    EXPECT_EQ(rc, ARGON2_OK) << argon2_error_message(rc);
    // The encoder ends its text with a NUL inside the 256-byte buffer. Without this cut the
    // remaining NULs would count as part of the hash field.
    encoded.resize(std::strlen(encoded.c_str()));
    return encoded;
}

std::string without(std::string text, const std::string& part) {
    auto at = text.find(part);
    // A part that is not found fails the test; otherwise a mistyped part would leave the full
    // string in place and the "absent" case would prove nothing.
    EXPECT_NE(at, std::string::npos) << part << " in " << text;
    if (at != std::string::npos) {
        text.erase(at, part.size());
    }
    return text;
}

// The failure count and the lockout end keep their defaults, so the data starts as a lock with no
// failed attempts.
AppLockData locked_with(std::string phc) {
    AppLockData data;
    data.stored_hash = StoredHashOn{std::move(phc)};
    return data;
}

TEST(ValidateNewPassword, CountsCodePointsNotBytes) {
    struct Case {
        std::string password;
        const char* error;  // nullptr: accepted
    };
    const char* kShort = "The password must be at least 8 characters.";
    const char* kLong = "The password must be at most 128 characters.";
    // Eight times U+00E9 is 16 bytes but 8 code points, so it is accepted. Four times U+1F600 is
    // 16 bytes and 8 UTF-16 units but 4 code points, so it is refused. Counting in either other
    // unit would let the second one through.
    std::string two_byte;
    for (int i = 0; i < 8; ++i) two_byte += "\u00E9";
    std::string four_byte;
    for (int i = 0; i < 4; ++i) four_byte += "\U0001F600";
    for (const Case& c : {Case{"", kShort}, Case{"1234567", kShort}, Case{"12345678", nullptr},
                          Case{std::string(128, 'x'), nullptr}, Case{std::string(129, 'x'), kLong},
                          Case{two_byte, nullptr}, Case{four_byte, kShort}}) {
        auto valid = validate_new_password(c.password);
        if (c.error == nullptr) {
            EXPECT_TRUE(valid.has_value()) << c.password;
        } else {
            ASSERT_FALSE(valid.has_value()) << c.password;
            EXPECT_EQ(valid.error().message, c.error);
        }
    }
}

TEST(HashMasterPassword, WritesTheFixedFormWithTheRealParameters) {
    auto phc = hash_master_password("correct horse battery");
    ASSERT_TRUE(phc.has_value());
    // 97 is the sum of 9 for "$argon2id", 5 for "$v=19", 16 for "$m=19456,t=2,p=1", 23 for "$"
    // with the salt and 44 for "$" with the hash.
    EXPECT_EQ(phc->size(), 97u);
    EXPECT_TRUE(std::regex_match(*phc, std::regex(R"(\$argon2id\$v=19\$m=19456,t=2,p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43})")))
        << *phc;
    auto parsed = parse_phc_string(*phc);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(format_phc_string(*parsed), *phc);
    // Unpadded base64 carries 6 bits a character: 22 characters hold 16 bytes with 4 spare bits,
    // and 43 hold 32 bytes with 2 spare bits.
    EXPECT_EQ(b64_decode(*parsed->salt)->size(), 16u);
    EXPECT_EQ(b64_decode(*parsed->hash)->size(), 32u);

    // The reference verifier agrees with what we wrote.
    EXPECT_EQ(argon2id_verify(phc->c_str(), "correct horse battery", 21), ARGON2_OK);

    // Both checks run on the same data: the right password passes, and a change of case in the
    // last letter is enough to be refused.
    AppLockData data = locked_with(*phc);
    EXPECT_TRUE(verify_master_password(data, "correct horse battery", Clock::now()).has_value());
    EXPECT_EQ(verify_master_password(data, "correct horse batterY", Clock::now()).error().message,
              kIncorrectPasswordText);
}

// Password and parameters are equal in both calls, so the salt is what makes the strings differ.
TEST(HashMasterPassword, FreshSaltEachTime) {
    auto a = hash_master_password("same password", kCheap);
    auto b = hash_master_password("same password", kCheap);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_TRUE(a->starts_with("$argon2id$v=19$m=256,t=1,p=1$"));
}

TEST(VerifyMasterPassword, MatchesAPublishedVector) {
    // Argon2i, version 19, m=65536, t=2, p=1, password "password", salt "somesalt".
    AppLockData data = locked_with("$argon2i$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$wWKIMhR9lyDFvRz9YTZweHKfbftvj+qf+YFY4NeBbtA");
    // The string names another variant and more memory than our writer uses, so the check can pass
    // only with the settings stored in the string.
    EXPECT_TRUE(verify_master_password(data, "password", Clock::now()).has_value());
}

// One stored string for the parameterized suites. The refused cases leave the password empty
// because their test does not read it.
struct VariantCase {
    const char* name;
    std::string stored;
    std::string password;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const VariantCase& c, std::ostream* out) { *out << c.name << ": " << c.stored; }

class AcceptedStoredForms : public ::testing::TestWithParam<VariantCase> {};

TEST_P(AcceptedStoredForms, VerifyWithTheirOwnSettings) {
    const VariantCase& c = GetParam();
    AppLockData data = locked_with(c.stored);
    auto right = verify_master_password(data, c.password, Clock::now());
    EXPECT_TRUE(right.has_value()) << right.error().message;
    auto wrong = verify_master_password(data, c.password + "!", Clock::now());
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().message, kIncorrectPasswordText);
    // The right password came first, so a count of exactly 1 shows that it added nothing and the
    // wrong one added one.
    EXPECT_EQ(data.failed_attempts, 1u);
}

std::vector<VariantCase> accepted_forms() {
    const std::string salt = "saltsaltsaltsalt";
    // Each hash is computed with the full settings before any text is removed. The shortened
    // string therefore verifies only if the reader fills in the same values: version 19, m=19456,
    // t=2, p=1. In the memory_absent case t=1 and p=2 stay in the text, so the default has to
    // apply to m alone.
    return {
        {"argon2d_v19", reference_encoded(Argon2_d, ARGON2_VERSION_13, 256, 1, 1, "pw-d", salt), "pw-d"},
        {"argon2i_v19", reference_encoded(Argon2_i, ARGON2_VERSION_13, 256, 1, 1, "pw-i", salt), "pw-i"},
        {"argon2id_v19", reference_encoded(Argon2_id, ARGON2_VERSION_13, 256, 1, 1, "pw-id", salt), "pw-id"},
        {"argon2id_v16", reference_encoded(Argon2_id, ARGON2_VERSION_10, 256, 1, 1, "pw-16", salt), "pw-16"},
        {"argon2i_m65536_t3_p4", reference_encoded(Argon2_i, ARGON2_VERSION_13, 65536, 3, 4, "pw-big", salt),
         "pw-big"},
        {"version_absent_means_19",
         without(reference_encoded(Argon2_id, ARGON2_VERSION_13, 256, 1, 1, "pw-nov", salt), "$v=19"), "pw-nov"},
        {"parameters_absent_mean_defaults",
         without(reference_encoded(Argon2_id, ARGON2_VERSION_13, 19456, 2, 1, "pw-def", salt), "$m=19456,t=2,p=1"),
         "pw-def"},
        {"memory_absent",
         without(reference_encoded(Argon2_id, ARGON2_VERSION_13, 19456, 1, 2, "pw-m", salt), "m=19456,"), "pw-m"},
        {"keyid_is_only_a_name",
         [&] {
             // Adds a keyid after the hash was computed without one, so verification passes only
             // if the keyid stays out of the computation.
             std::string s = reference_encoded(Argon2_id, ARGON2_VERSION_13, 256, 1, 1, "pw-k", salt);
             return s.replace(s.find("p=1"), 3, "p=1,keyid=AAECAw");
         }(),
         "pw-k"},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, AcceptedStoredForms, ::testing::ValuesIn(accepted_forms()),
                         [](const ::testing::TestParamInfo<VariantCase>& param_info) {
                             // The case name becomes part of the test name, so it must be unique
                             // and made of letters, digits and underscores.
                             return std::string(param_info.param.name);
                         });

class RefusedStoredForms : public ::testing::TestWithParam<VariantCase> {};

TEST_P(RefusedStoredForms, AnswerCantReadWithoutCounting) {
    AppLockData data = locked_with(GetParam().stored);
    // Starting from 2 rather than 0 makes both a wrong increment and a wrong reset visible.
    data.failed_attempts = 2;
    auto checked = verify_master_password(data, "whatever", Clock::now());
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().message, kCantReadText);
    EXPECT_EQ(data.failed_attempts, 2u);
    EXPECT_FALSE(data.locked_until.has_value());
}

// The literals differ from a readable form in one respect where they can. For example, m=15 with
// p=2 is below the minimum of 8 * 2 = 16, and m=2097153 is one KiB above 2 GiB. The case with 17
// lanes raises m to 1024, above the required 8 * 17 = 136, so that the lane cap is what refuses
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedStoredForms,
    ::testing::Values(
        VariantCase{"another_algorithm", "$scrypt$ln=15,r=8,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaA", ""},
        VariantCase{"argon2_without_variant", "$argon2$v=19$m=256,t=1,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2g", ""},
        VariantCase{"version_17", "$argon2id$v=17$m=256,t=1,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2g", ""},
        VariantCase{"unknown_parameter", "$argon2id$v=19$m=256,t=1,p=1,x=2$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2g", ""},
        VariantCase{"not_a_number", "$argon2id$v=19$m=lots,t=1,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2g", ""},
        VariantCase{"memory_below_8_per_lane", "$argon2id$v=19$m=15,t=1,p=2$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2g", ""},
        VariantCase{"zero_passes", "$argon2id$v=19$m=256,t=0,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2g", ""},
        VariantCase{"zero_lanes", "$argon2id$v=19$m=256,t=1,p=0$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2g", ""},
        VariantCase{"salt_under_8_bytes", "$argon2id$v=19$m=256,t=1,p=1$c2FsdA$aGFzaGhhc2g", ""},
        VariantCase{"hash_under_4_bytes", "$argon2id$v=19$m=256,t=1,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGE", ""},
        VariantCase{"data_too_long",
                    "$argon2id$v=19$m=256,t=1,p=1,data=" + std::string(60, 'A') + "$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2g",
                    ""},
        VariantCase{"no_hash_field", "$argon2id$v=19$m=256,t=1,p=1$c2FsdHNhbHRzYWx0c2FsdA", ""},
        VariantCase{"not_phc", "password123", ""},
        // Above the caps: a tampered file must not make a check take terabytes or hours.
        VariantCase{"memory_4_tib", "$argon2id$v=19$m=4294967295,t=1,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2g", ""},
        VariantCase{"memory_just_over_2_gib", "$argon2id$v=19$m=2097153,t=1,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2g",
                    ""},
        VariantCase{"eleven_passes", "$argon2id$v=19$m=256,t=11,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2g", ""},
        VariantCase{"million_passes", "$argon2id$v=19$m=256,t=1000000,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2g", ""},
        VariantCase{"seventeen_lanes", "$argon2id$v=19$m=1024,t=1,p=17$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2g", ""}),
    [](const ::testing::TestParamInfo<VariantCase>& param_info) { return std::string(param_info.param.name); });

TEST(Argon2Caps, TheCapsThemselvesAreAccepted) {
    auto phc = parse_phc_string("$argon2id$v=19$m=2097152,t=10,p=16$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2g");
    ASSERT_TRUE(phc.has_value());
    // Stops at deriving the settings. Computing a hash with these values would take 2 GiB of
    // memory and ten passes.
    auto settings = argon2_settings_from_phc(*phc);
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->params, (Argon2Params{2097152, 10, 16}));
}

TEST(VerifyMasterPassword, OffAndUnreadable) {
    // A default AppLockData is a lock that is off, which has a different answer from one whose
    // stored hash could not be read.
    AppLockData off;
    EXPECT_EQ(verify_master_password(off, "x", Clock::now()).error().message, kNotOnText);
    AppLockData unreadable;
    unreadable.stored_hash = StoredHashUnreadable{};
    EXPECT_EQ(verify_master_password(unreadable, "x", Clock::now()).error().message, kCantReadText);
    EXPECT_EQ(unreadable.failed_attempts, 0u);
}

TEST(FormatLockoutWait, RoundsUpToWholeSeconds) {
    struct Case {
        Clock::duration wait;
        const char* text;
    };
    // 1001 ms gives 2 seconds but 1000 ms + 999 us still gives 1, so the part below a millisecond
    // is dropped before rounding up. A wait of zero still reads as 1 second.
    for (const Case& c : {Case{0ms, "1 second"}, Case{1ms, "1 second"}, Case{1000ms, "1 second"},
                          Case{1000ms + 999us, "1 second"}, Case{1001ms, "2 seconds"}, Case{2000ms, "2 seconds"},
                          Case{4500ms, "5 seconds"}, Case{300s, "300 seconds"}}) {
        EXPECT_EQ(format_lockout_wait(c.wait), c.text)
            << std::chrono::duration_cast<std::chrono::microseconds>(c.wait).count() << "us";
    }
}

TEST(LockoutAfterFailures, FollowsTheTable) {
    // Up to four failures cost nothing. From the fifth on the wait is 5 s * 2^(n - 5): n = 8 gives
    // 40 s and n = 10 gives 160 s. n = 11 would give 320 s and is capped at 300 s. The high counts
    // guard against a doubling that overflows or shifts too far.
    const std::vector<std::pair<uint32_t, std::chrono::seconds>> table = {
        {0, 0s}, {1, 0s}, {4, 0s}, {5, 5s}, {6, 10s}, {7, 20s}, {8, 40s}, {9, 80s}, {10, 160s}, {11, 300s},
        {12, 300s}, {21, 300s}, {22, 300s}, {4294967295u, 300s}};
    for (auto [failures, expected] : table) {
        EXPECT_EQ(lockout_after_failures(failures), expected) << failures;
    }
}

// Gives each test its own lock with a freshly hashed password. Time stands still unless a test
// moves now_, so waits of minutes need no sleeping.
class Lockout : public ::testing::Test {
protected:
    void SetUp() override {
        auto phc = hash_master_password("the right one", kCheap);
        ASSERT_TRUE(phc.has_value());
        data_ = locked_with(*phc);
    }
    // Folds success and failure into one string so that a whole sequence of answers can be
    // compared. Each call may change data_, so the order of attempts matters.
    std::string attempt(const std::string& password) {
        auto checked = verify_master_password(data_, password, now_);
        return checked ? "ok" : checked.error().message;
    }
    AppLockData data_;
    Clock::time_point now_ = Clock::time_point{} + 1000h;
};

TEST_F(Lockout, WrongPasswordsGrowTheWaitAndTheClockOpensIt) {
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(attempt("wrong"), "Incorrect password.") << i;
    }
    // The fourth failure still sets no end instant; the fifth sets it to now_ + 5 s.
    EXPECT_FALSE(data_.locked_until.has_value());
    EXPECT_EQ(attempt("wrong"), "Incorrect password. Too many failed attempts. Try again in 5 seconds.");

    now_ += 3s;  // even the right password waits, and nothing is counted
    EXPECT_EQ(attempt("the right one"), "Too many failed attempts. Try again in 2 seconds.");
    EXPECT_EQ(attempt("wrong"), "Too many failed attempts. Try again in 2 seconds.");
    EXPECT_EQ(data_.failed_attempts, 5u);

    now_ += 2s;  // exactly the end instant is no longer blocked
    EXPECT_EQ(attempt("wrong"), "Incorrect password. Too many failed attempts. Try again in 10 seconds.");

    const std::vector<const char*> next_waits = {"20", "40", "80", "160", "300", "300"};
    // Holds the wait set by the latest failure, which has to pass before the next attempt is
    // counted. It starts at the 10 s of the sixth failure, and six rounds bring the count to 12.
    Clock::duration last = 10s;
    for (const char* wait : next_waits) {
        now_ += last;
        EXPECT_EQ(attempt("wrong"),
                  std::string("Incorrect password. Too many failed attempts. Try again in ") + wait + " seconds.");
        last = std::chrono::seconds(std::stoi(wait));
    }
    EXPECT_EQ(data_.failed_attempts, 12u);

    // The last wait is 300 s, so 299.5 s have passed and the remaining 500 ms are shown as 1
    // second.
    now_ += last - 500ms;
    EXPECT_EQ(attempt("the right one"), "Too many failed attempts. Try again in 1 second.");
    now_ += 500ms;
    EXPECT_EQ(attempt("the right one"), "ok");
    EXPECT_EQ(data_.failed_attempts, 0u);
    EXPECT_FALSE(data_.locked_until.has_value());
    // Plain text again: the success cleared the count, so this is failure number 1 and not 13.
    EXPECT_EQ(attempt("wrong"), "Incorrect password.");
}

TEST_F(Lockout, RightPasswordOutsideALockoutClearsTheCounter) {
    for (int i = 0; i < 7; ++i) {
        attempt("wrong");
        // One hour is longer than the 300 s cap, so each attempt falls outside the lockout and is
        // counted.
        now_ += 1h;
    }
    EXPECT_EQ(data_.failed_attempts, 7u);
    EXPECT_EQ(attempt("the right one"), "ok");
    // Had the count stayed at 7, this would be the eighth failure and would announce a wait of 40
    // seconds.
    EXPECT_EQ(attempt("wrong"), "Incorrect password.");
}

TEST_F(Lockout, CounterSaturates) {
    // The largest 32-bit value. One more increment would wrap to 0 and with it remove the wait. No
    // end instant is set, so the attempt still reaches the password check.
    data_.failed_attempts = 4294967295u;
    EXPECT_EQ(attempt("wrong"), "Incorrect password. Too many failed attempts. Try again in 300 seconds.");
    EXPECT_EQ(data_.failed_attempts, 4294967295u);
}

}  // namespace
}  // namespace tarnwick_desktop_lib::app_lock
