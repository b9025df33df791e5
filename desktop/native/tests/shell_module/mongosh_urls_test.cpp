/*
 * Checks the URL list compiled into the build and the rules for reading such a list. The first
 * test parses the built-in text and ties its exact size to the digests it contains. The second
 * feeds small documents to the parser and compares either the linux-x64 URL or the full error
 * text.
 */
#include "shell_module/mongosh_urls.h"

#include <gtest/gtest.h>

#include "shell_module/mongosh_urls_json.h"

namespace tarnwick_desktop_lib::shell_module {
namespace {

TEST(MongoshUrls, TheCompiledInListNamesTheFourArchivesOnTheBuildHost) {
    EXPECT_TRUE(MONGOSH_URLS_JSON.ends_with("}\n"));
    auto urls = parse_mongosh_urls(MONGOSH_URLS_JSON);
    ASSERT_TRUE(urls.has_value()) << urls.error().message;
    // 743 bytes with the four digests set; builds without them lack those characters.
    size_t digest_chars = 0;
    for (const auto* artifact : {&urls->darwin_x64, &urls->darwin_arm64, &urls->win32_x64, &urls->linux_x64}) {
        // A digest may be missing from a build, but a partial one is an error.
        EXPECT_TRUE(artifact->sha256.empty() || artifact->sha256.size() == 64);
        digest_chars += artifact->sha256.size();
    }
    // Four digests of 64 characters make 256. With all set the size must be 743; with none it is
    // 743 - 256 = 487, and with one 551.
    EXPECT_EQ(MONGOSH_URLS_JSON.size(), 743u - (256u - digest_chars));
    EXPECT_TRUE(urls->linux_x64.url.ends_with("/compass/mongosh-2.4.0-linux-x64.tgz"));
    EXPECT_TRUE(urls->darwin_arm64.url.ends_with("/compass/mongosh-2.4.0-darwin-arm64.zip"));
    EXPECT_TRUE(urls->linux_x64.url.starts_with("https://"));
    // Ties this test to a Linux x64 build; on another platform the key would differ.
    EXPECT_EQ(current_platform_key(), "linux-x64");
}

struct ReadCase {
    std::string document;
    std::string error;  // empty: parses, and linux-x64's url is "L"
};

// Filler for the platforms that don't matter. Its URL differs from "L", so mixing up the platforms
// would show.
const std::string kA = R"({"url": "A", "sha256": "a"})";

TEST(MongoshUrls, RecordReadingRules) {
    // Objects may list their keys in any order and carry unknown ones. Arrays are read by
    // position, with linux-x64 last and the url before the digest, and must have the full length.
    // A repeated key is an error even if both values are equal, and it is reported ahead of
    // platforms still missing.
    const ReadCase cases[] = {
        {R"({"win32-x64": )" + kA + R"(, "linux-x64": {"sha256": "l", "extra": 1, "url": "L"}, "darwin-arm64": )" +
             kA + R"(, "darwin-x64": )" + kA + R"(, "unknown": [1, 2]})",
         ""},
        {"[" + kA + "," + kA + "," + kA + R"(, ["L", "l"]])", ""},
        {R"({"darwin-x64": )" + kA + R"(, "darwin-arm64": )" + kA + R"(, "win32-x64": )" + kA + "}",
         "missing field `linux-x64`"},
        {R"({"darwin-x64": )" + kA + R"(, "darwin-arm64": )" + kA + R"(, "win32-x64": )" + kA +
             R"(, "linux-x64": {"url": "L", "url": "M", "sha256": "l"}})",
         "duplicate field `url`"},
        {R"({"darwin-x64": )" + kA + R"(, "darwin-x64": )" + kA + "}", "duplicate field `darwin-x64`"},
        {R"({"darwin-x64": )" + kA + R"(, "darwin-arm64": )" + kA + R"(, "win32-x64": )" + kA +
             R"(, "linux-x64": {"url": 5, "sha256": "l"}})",
         "invalid type: integer `5`, expected a string"},
        {"[" + kA + "," + kA + "," + kA + R"(, ["L"]])",
         "invalid length 1, expected struct PlatformArtifact with 2 elements"},
        {"[" + kA + "]", "invalid length 1, expected struct MongoshUrls with 4 elements"},
        {"\"text\"", "invalid type: string \"text\", expected struct MongoshUrls"},
    };
    for (const auto& c : cases) {
        auto urls = parse_mongosh_urls(c.document);
        if (c.error.empty()) {
            // The streamed text is evaluated only when the assertion fails, so error() isn't
            // called on a successful result.
            ASSERT_TRUE(urls.has_value()) << c.document << ": " << urls.error().message;
            EXPECT_EQ(urls->linux_x64.url, "L");
        } else {
            ASSERT_FALSE(urls.has_value()) << c.document;
            EXPECT_EQ(urls.error().message, c.error) << c.document;
        }
    }
    auto broken = parse_mongosh_urls("{\"darwin-x64\": ");
    ASSERT_FALSE(broken.has_value());
    // Only the start is fixed, since the rest is the JSON parser's own wording.
    EXPECT_TRUE(broken.error().message.starts_with("parse error")) << broken.error().message;
}

}  // namespace
}  // namespace tarnwick_desktop_lib::shell_module
