// Signatures made by the real minisign, checked by our verifier.
#include "updater/minisign.h"

#include <gtest/gtest.h>

#include "updater/support/test_support.h"

namespace webshell::updater {
namespace {

using update_test::MinisignKeys;
using update_test::read_file;
using update_test::TempDir;
using update_test::write_file;

// Holds two key pairs, made once per test suite since they are the same for all its tests. The
// pointers are static because SetUpTestSuite runs before any fixture object exists.
class MinisignTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir();
        trusted = new MinisignKeys(dir->path(), "trusted");
        stranger = new MinisignKeys(dir->path(), "stranger");
    }
    static void TearDownTestSuite() {
        // The keys were made inside dir, so they go before it.
        delete trusted;
        delete stranger;
        delete dir;
    }

    MinisignPublicKey trusted_key() const {
        auto key = parse_public_key_setting(trusted->pubkey_setting());
        // A function that returns a value cannot use ASSERT, so a bad key is reported here with
        // its message before the result is dereferenced.
        EXPECT_TRUE(key) << key.error().message;
        return *key;
    }

    std::filesystem::path make_file(const std::string& name, const std::string& content) const {
        auto path = dir->path() / name;
        write_file(path, content);
        return path;
    }

    static inline TempDir* dir = nullptr;
    static inline MinisignKeys* trusted = nullptr;
    static inline MinisignKeys* stranger = nullptr;
};

// Replaces the first occurrence of from with to in a signature file's text.
std::string edited(std::string text, const std::string& from, const std::string& to) {
    // The check makes an edit that matches nothing show up as a test failure, so a case cannot
    // pass on unaltered text unnoticed.
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos);
    return text.replace(at, from.size(), to);
}

// One row: how to sign, what to spoil, and the text the error must contain.
struct VerifyCase {
    const char* name;
    bool legacy;
    // Makes the signature text for the file (the test's trusted or stranger keys).
    enum class Tamper { None, FileChanged, OtherKey, OtherKeyWithTrustedId, TrustedComment, GlobalSignature } tamper;
    const char* expected_error;  // nullptr: verifies
};

class MinisignVerify : public MinisignTest, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(MinisignVerify, AgainstRealMinisignSignatures) {
    const VerifyCase& c = GetParam();
    // The case name is part of both the file name and the content, so no two rows share a file or
    // sign the same bytes.
    auto file = make_file(std::string(c.name) + ".img", std::string(200000, 'x') + c.name);
    std::string signature_text;
    switch (c.tamper) {
        case VerifyCase::Tamper::OtherKey:
            // A sound signature by the wrong key: its key id already differs from the trusted one.
            signature_text = stranger->sign(file, c.legacy);
            break;
        case VerifyCase::Tamper::OtherKeyWithTrustedId: {
            // A stranger's signature relabelled with the trusted key id must still fail.
            auto theirs = parse_signature(stranger->sign(file, c.legacy));
            // Only the key id is taken from this one; the signature bytes stay the stranger's.
            auto ours = parse_signature(trusted->sign(file, c.legacy));
            ASSERT_TRUE(theirs && ours);
            std::string text = stranger->sign(file, c.legacy);
            // The first line is the untrusted comment, so the signature line lies between the
            // first and the second newline.
            auto lines_begin = text.find('\n') + 1;
            auto line_end = text.find('\n', lines_begin);
            std::string line = text.substr(lines_begin, line_end - lines_begin);
            // Rebuilds the decoded signature line: 2 algorithm bytes, 8 bytes of key id and 64 of
            // Ed25519 signature, 74 in all. "Ed" marks a signature over the file itself, "ED" one
            // over its hash, so the tag must match the mode used for signing.
            std::string raw = std::string(c.legacy ? "Ed" : "ED") +
                              std::string(ours->key_id.begin(), ours->key_id.end()) +
                              std::string(theirs->signature.begin(), theirs->signature.end());
            signature_text = text.replace(lines_begin, line.size(), update_test::base64_encode(raw));
            break;
        }
        default:
            // The remaining cases begin with a genuine signature. The fixed comment gives the
            // TrustedComment case a known text to replace.
            signature_text = trusted->sign(file, c.legacy, "timestamp:1700000000 file:app.img");
            break;
    }
    if (c.tamper == VerifyCase::Tamper::FileChanged) {
        // Must come after signing, so that the signature covers the old content and the file has
        // one byte more.
        write_file(file, read_file(file) + "!");
    }
    if (c.tamper == VerifyCase::Tamper::TrustedComment) {
        // The file's own signature stays valid here; only the global signature covers the trusted
        // comment, so that check alone can catch the change.
        signature_text = edited(signature_text, "timestamp:1700000000", "timestamp:1900000000");
    }
    if (c.tamper == VerifyCase::Tamper::GlobalSignature) {
        // Starting at size - 2 skips the final newline, so rfind stops at the newline before the
        // last line, and + 1 gives that line's first character. Swapping it for another base64
        // letter keeps the text decodable but changes the signature's first byte.
        auto last_line = signature_text.rfind('\n', signature_text.size() - 2) + 1;
        signature_text[last_line] = signature_text[last_line] == 'A' ? 'B' : 'A';
    }
    auto signature = parse_signature(signature_text);
    // Every tampered text must still parse; otherwise the row would test the parser and not the
    // verification.
    ASSERT_TRUE(signature) << signature.error().message;
    EXPECT_EQ(signature->prehashed, !c.legacy);

    // The same signature is checked through the file and through memory, and both ways must agree,
    // down to an equal error.
    auto from_file = verify_minisign_file(trusted_key(), *signature, file);
    auto content = read_file(file);
    auto from_memory = verify_minisign(trusted_key(), *signature,
                                       std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
    if (c.expected_error == nullptr) {
        EXPECT_TRUE(from_file) << from_file.error().message;
        EXPECT_TRUE(from_memory) << from_memory.error().message;
    } else {
        ASSERT_FALSE(from_file);
        ASSERT_FALSE(from_memory);
        // A substring search, because a row may give just part of the message.
        EXPECT_NE(from_file.error().message.find(c.expected_error), std::string::npos) << from_file.error().message;
        EXPECT_EQ(from_file.error(), from_memory.error());
    }
}

using T = VerifyCase::Tamper;
// The other_key rows expect the error about the key, while the relabelled ones carry the trusted
// id and so must fail on the signature itself. Names become gtest test names, so they need to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    BothModes, MinisignVerify,
    ::testing::Values(VerifyCase{"prehashed_good", false, T::None, nullptr},
                      VerifyCase{"legacy_good", true, T::None, nullptr},
                      VerifyCase{"prehashed_file_changed", false, T::FileChanged, kSignatureMismatchText},
                      VerifyCase{"legacy_file_changed", true, T::FileChanged, kSignatureMismatchText},
                      VerifyCase{"prehashed_other_key", false, T::OtherKey, "not with the configured public key"},
                      VerifyCase{"legacy_other_key", true, T::OtherKey, "not with the configured public key"},
                      VerifyCase{"prehashed_relabelled", false, T::OtherKeyWithTrustedId, kSignatureMismatchText},
                      VerifyCase{"legacy_relabelled", true, T::OtherKeyWithTrustedId, kSignatureMismatchText},
                      VerifyCase{"prehashed_trusted_comment", false, T::TrustedComment, kTrustedCommentText},
                      VerifyCase{"legacy_trusted_comment", true, T::TrustedComment, kTrustedCommentText},
                      VerifyCase{"prehashed_global_signature", false, T::GlobalSignature, kTrustedCommentText}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(MinisignTest, ReadsTheConfiguredKeyFormAndTheSignatureAsBase64) {
    std::string setting = trusted->pubkey_setting();
    // Base64 of the comment line and the 56-character key line: 152 characters
    // for the usual 15- or 16-digit key id, fewer when minisign prints fewer digits.
    const std::string comment = "untrusted comment: minisign public key " + key_id_hex(trusted_key().key_id) + "\n";
    // The key line encodes 2 algorithm bytes, 8 of key id and 32 of key: 42 bytes make 56 base64
    // characters. The + 1 is its newline.
    const size_t file_size = comment.size() + 56 + 1;
    // Padded base64 turns each started group of 3 bytes into 4 characters. A 16-digit id gives a
    // 57-byte comment, so 57 + 57 = 114 bytes, 38 groups, 152 characters.
    EXPECT_EQ(setting.size(), 4 * ((file_size + 2) / 3));
    EXPECT_EQ(read_file(dir->path() / "trusted.pub").substr(0, comment.size()), comment);
    auto file = make_file("b64.img", "content");
    std::string text = trusted->sign(file);
    auto as_text = parse_signature(text);
    // The whole signature text wrapped once more in base64 has to parse as well, and to verify
    // just like the plain form.
    auto as_base64 = parse_signature(update_test::base64_encode(text));
    ASSERT_TRUE(as_text && as_base64);
    EXPECT_TRUE(verify_minisign_file(trusted_key(), *as_base64, file));
    EXPECT_EQ(key_id_hex(as_text->key_id), key_id_hex(trusted_key().key_id));
    EXPECT_NE(read_file(dir->path() / "trusted.pub").find(key_id_hex(trusted_key().key_id)), std::string::npos)
        << "the key id prints as minisign prints it";
}

TEST(MinisignKeyId, PrintsAsMinisignDoesWithoutLeadingZeros) {
    struct Case {
        KeyId id;  // as stored: little-endian
        const char* text;
    };
    // The bytes are read from last to first: 0A, 2D, 9B and so on print as "A2D9B7CC44E171B", with
    // the zero of 0A dropped. An id of all zeros still prints one digit.
    for (const Case& c : {Case{{0x2D, 0x56, 0x87, 0x57, 0x50, 0x27, 0x28, 0x10}, "102827505787562D"},
                          Case{{0x1B, 0x17, 0x4E, 0xC4, 0x7C, 0x9B, 0x2D, 0x0A}, "A2D9B7CC44E171B"},
                          Case{{0x01, 0, 0, 0, 0, 0, 0, 0}, "1"}, Case{{0, 0, 0, 0, 0, 0, 0, 0}, "0"}}) {
        EXPECT_EQ(key_id_hex(c.id), c.text);
    }
}

TEST_F(MinisignTest, RejectsMalformedKeysAndSignatures) {
    for (const char* bad_key : {"", "not base64!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKQUJD"}) {
        EXPECT_FALSE(parse_public_key_setting(bad_key)) << bad_key;
    }
    auto file = make_file("m.img", "content");
    std::string good = trusted->sign(file);
    // Covers a signature line that is too short, a changed comment label, a text cut in half and
    // plain junk. Each must be refused while parsing, with an error that names the minisign
    // signature.
    for (const std::string& bad : {std::string("untrusted comment: x\nAAAA\n"),
                                   edited(good, "trusted comment: ", "trusted: "), good.substr(0, good.size() / 2),
                                   std::string("garbage")}) {
        auto parsed = parse_signature(bad);
        ASSERT_FALSE(parsed);
        EXPECT_NE(parsed.error().message.find("minisign signature"), std::string::npos);
    }
}

}  // namespace
}  // namespace webshell::updater
