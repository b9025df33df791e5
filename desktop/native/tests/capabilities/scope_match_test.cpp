// Scope matching: paths and URLs in and out of the program's scopes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "capabilities/scope_policies.h"

namespace tarnwick_desktop_lib::capabilities {
namespace {
namespace fs = std::filesystem;

// A world with a download folder (scope "$DOWNLOAD/**"), a documents folder
// (scope "$DOCUMENT/*") and a secret folder outside every scope.
class PathScope : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/scope-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "Downloads/deep/deeper");
        fs::create_directories(root_ / "Documents/sub");
        fs::create_directories(root_ / "Downloads2");
        fs::create_directories(root_ / "secret");
        std::ofstream(root_ / "secret/key.txt") << "k";
        std::ofstream(root_ / "Downloads/a.txt") << "a";
        fs::create_symlink(root_ / "secret/key.txt", root_ / "Downloads/link-out.txt");
        fs::create_symlink(root_ / "secret", root_ / "Downloads/dir-out");
        fs::create_symlink(root_ / "Downloads/a.txt", root_ / "secret/link-in.txt");
        GrantScope scope{.allow = {ScopeEntry{{"path", "$DOWNLOAD/**"}}, ScopeEntry{{"path", "$DOCUMENT/*"}},
                                   ScopeEntry{{"path", "$NOWHERE/**"}}},
                         .deny = {ScopeEntry{{"path", "$DENIED/**"}}}};
        fs::path root = root_;
        policy_ = std::make_unique<FsScopePolicy>(scope, [root](std::string_view variable) -> std::optional<fs::path> {
            if (variable == "$DOWNLOAD") return root / "Downloads";
            if (variable == "$DOCUMENT") return root / "Documents";
            if (variable == "$DENIED") return root / "Downloads/deep/deeper";
            return std::nullopt;
        });
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
    std::unique_ptr<FsScopePolicy> policy_;
};

struct PathCase {
    const char* relative;  // below the world's root; "" for a literal absolute text
    bool admitted;
};

TEST_F(PathScope, TableOfPaths) {
    const PathCase cases[] = {
        {"Downloads/a.txt", true},
        {"Downloads/new-file.txt", true},          // a file about to be written
        {"Downloads/deep/x/y/z.txt", true},        // any depth
        {"Downloads", true},                       // the folder itself
        {"Downloads/", true},
        {"Downloads/./a.txt", true},
        {"Downloads/deep/../a.txt", true},
        {"Downloads/../secret/key.txt", false},    // ".." leaves the scope
        {"Downloads/deep/../../secret/key.txt", false},
        {"Downloads/%2e%2e/secret/key.txt", true}, // a folder literally named "%2e%2e"
        {"Downloads/link-out.txt", false},         // a symbolic link pointing out
        {"Downloads/dir-out/key.txt", false},
        {"Downloads/dir-out/../a.txt", false},     // ".." after a link is taken from the link's target
        {"secret/link-in.txt", true},              // a link pointing in reaches an admitted file
        {"Downloads2/x.txt", false},               // a sibling with a common prefix
        {"Downloads/deep/deeper", false},          // denied, and everything below
        {"Downloads/deep/deeper/x.txt", false},
        {"Documents/file.txt", true},              // direct child of a "/*" scope
        {"Documents/sub/file.txt", false},         // not deeper
        {"secret/key.txt", false},
    };
    for (const auto& c : cases) {
        std::string text = (root_ / c.relative).string();
        auto admitted = policy_->admit(text);
        EXPECT_EQ(admitted.has_value(), c.admitted) << text;
        if (!admitted) {
            EXPECT_EQ(admitted.error().message, "The path " + text + " is outside the folders Tarnwick may use");
        }
    }
    EXPECT_FALSE(policy_->admit("Downloads/a.txt").has_value());  // relative
    EXPECT_FALSE(policy_->admit(std::string((root_ / "Downloads/a").string()) + std::string(1, '\0')).has_value());
    EXPECT_FALSE(policy_->admit("").has_value());
}

TEST_F(PathScope, AdmittedPathIsTheResolvedOne) {
    auto admitted = policy_->admit((root_ / "secret/link-in.txt").string());
    ASSERT_TRUE(admitted.has_value());
    EXPECT_EQ(*admitted, fs::canonical(root_ / "Downloads/a.txt"));
}

TEST_F(PathScope, PickedPathsJoinTheScope) {
    fs::path picked_file = root_ / "secret/key.txt";
    EXPECT_FALSE(policy_->admit(picked_file.string()).has_value());
    policy_->add_picked(picked_file, false);
    EXPECT_TRUE(policy_->admit(picked_file.string()).has_value());
    EXPECT_FALSE(policy_->admit((root_ / "secret/other.txt").string()).has_value());

    fs::create_directories(root_ / "picked-dir/inner");
    policy_->add_picked(root_ / "picked-dir", true);
    EXPECT_TRUE(policy_->admit((root_ / "picked-dir/inner/new.txt").string()).has_value());
    EXPECT_FALSE(policy_->admit((root_ / "picked-dir/../secret/x").string()).has_value());
}

struct UrlCase {
    const char* url;
    bool admitted;
};

TEST(UrlScope, TableOfUrlsForTheOpener) {
    // Command scope 1 and the opener's global scope, as window "main" receives them.
    OpenerScopePolicy policy({GrantScope{.allow = {ScopeEntry{{"url", "https://example.test/**"}},
                                                   ScopeEntry{{"url", "https://*.example.test/**"}},
                                                   ScopeEntry{{"url", "http://localhost:*"}},
                                                   ScopeEntry{{"url", "http://127.0.0.1:*"}}},
                                         .deny = {}},
                              GrantScope{.allow = {ScopeEntry{{"url", "mailto:*"}}, ScopeEntry{{"url", "tel:*"}},
                                                   ScopeEntry{{"url", "http://*"}}, ScopeEntry{{"url", "https://*"}}},
                                         .deny = {}}});
    const UrlCase cases[] = {
        {"https://example.test/docs", true},
        {"HTTPS://Example.Test/docs", true},
        {"http://localhost:3000/x", true},
        {"mailto:team@example.test", true},
        {"tel:+4912345", true},
        {"https://example.test/a%20b", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"app://localhost/index.html", false},
        {"/etc/passwd", false},
        {"https://example.test/a b", false},       // blank
        {"https://example.test/\nx", false},       // control character
        {"https://example.test/%zz", false},       // broken escape
        {"http://localhost:@evil.test/", false},   // user information
        {"https:/..//a.t/", false},                // no host, path "//a.t/": no text form
        {"https://a%0a.example.test/", false},     // host decodes to a control character
        {"https://a%2Fb.example.test/", false},    // host decodes to a "/"
        {"https://%5bx.example.test/", false},     // host decodes to "[x...", written back as no URL
        {"https://a%2525b.example.test/", false},  // host decodes to "a%25b", which reads back as "a%b"
        {"https://%65xample.test/docs", true},     // a decoded letter is just the host
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(policy.admit(c.url).has_value(), c.admitted) << c.url;
    }
    EXPECT_EQ(policy.admit("ftp://x").error().message, "The URL ftp://x is not allowed to be opened");
}

TEST(UrlScope, PatternsOfCommandScopeOneAlone) {
    OpenerScopePolicy policy({GrantScope{.allow = {ScopeEntry{{"url", "https://example.test/**"}},
                                                   ScopeEntry{{"url", "https://*.example.test/**"}},
                                                   ScopeEntry{{"url", "http://localhost:*"}}},
                                         .deny = {ScopeEntry{{"url", "https://example.test/private/*"}}}}});
    const UrlCase cases[] = {
        {"https://docs.example.test/a", true},
        {"https://a.b.example.test/", true},
        {"https://example.test/", true},
        {"https://example.test.evil/a", false},
        {"http://example.test/a", false},
        {"https://example.test/private/x", false},
        {"http://localhost:8080", true},
        {"http://localhost:8080/any/path?q=1", true},
        // The "*" of the subdomain pattern stays inside the host.
        {"https://evil.example/.example.test/", false},
        {"https://evil.example?.example.test/", false},
        {"https://evil.example#.example.test/", false},
        {"https://evil.example:1/.example.test/", false},
        {"https://a%2Fb.example.test/", false},
        {"https://a%0a.example.test/", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(policy.admit(c.url).has_value(), c.admitted) << c.url;
    }
}

TEST(UrlPattern, AStarInsideTheHostNeverLeavesIt) {
    struct Case {
        const char* pattern;
        const char* url;
        bool matches;
    };
    const Case cases[] = {
        {"https://*.example.test/**", "https://a.example.test/x/y", true},
        {"https://*.example.test/**", "https://evil.test/.example.test/", false},
        {"https://*.example.test", "https://a.example.test", true},
        {"https://*.example.test", "https://a.example.test/", false},
        {"https://*", "https://evil.test/any/path", true},  // a star that ends the pattern is any text
        {"http://localhost:*", "http://localhost:3000/a/b", true},
        {"mailto:*", "mailto:a@b.test", true},
        {"https://**.example.test/*", "https://x/y.example.test/z", false},
        {"*://*.example.test/", "https://a.example.test/", true},
        {"", "", true},
        {"*", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(url_pattern_matches(c.pattern, c.url), c.matches) << c.pattern << " " << c.url;
    }
}

}  // namespace
}  // namespace tarnwick_desktop_lib::capabilities
