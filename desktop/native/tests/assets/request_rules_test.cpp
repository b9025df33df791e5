/*
 * Checks the way from a request path to the asset that answers it, and what is sent along with
 * that asset. A path is first normalized into a lookup key, the key is expanded into four
 * candidates, and resolve_request returns the first one the table holds, within the limits of the
 * origin asked for. The resolve tests run against tables built from small fixture exports. The
 * remaining tests cover the choice of origin by host, the MIME type by extension, and the merging
 * of script and style hashes into a content security policy.
 */
#include "assets/request_rules.h"

#include <gtest/gtest.h>

#include "assets/fixture_export.h"
#include "assets/table_builder.h"
#include "lib/generated_context.h"

namespace webshell::assets {
namespace {

struct KeyCase {
    std::string_view request;
    std::string_view key;
};

class LookupKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(LookupKeyTest, TurnsTheRequestPathIntoTheLookupKey) {
    EXPECT_EQ(lookup_key_for_request(GetParam().request), GetParam().key);
}

// Percent escapes are decoded, even %2F into a slash, while malformed ones such as %zz or a
// cut-off %4 stay as they are. One trailing slash is dropped, so "//twice//" becomes "//twice/",
// and a missing leading slash is added. Letter case is kept.
INSTANTIATE_TEST_SUITE_P(Paths, LookupKeyTest,
                         ::testing::Values(KeyCase{"", "/index.html"}, KeyCase{"/", "/index.html"},
                                           KeyCase{"/dashboard", "/dashboard"}, KeyCase{"/dashboard/", "/dashboard"},
                                           KeyCase{"/auth/oauth/callback", "/auth/oauth/callback"},
                                           KeyCase{"/d%61shboard", "/dashboard"}, KeyCase{"/a%2Fb", "/a/b"},
                                           KeyCase{"/bad%zzescape%4", "/bad%zzescape%4"},
                                           KeyCase{"/Index.html", "/Index.html"}, KeyCase{"index.html", "/index.html"},
                                           KeyCase{"//twice//", "//twice/"}));

TEST(LookupCandidates, TriesTheKeyThenHtmlThenIndexThenTheStartPageWithItsSlash) {
    // The order decides which file wins when several exist, so the positions are checked one by
    // one. The start page comes last and thereby catches routes that have no file of their own.
    auto candidates = lookup_candidates("/dashboard");
    EXPECT_EQ(candidates[0], "/dashboard");
    EXPECT_EQ(candidates[1], "/dashboard.html");
    EXPECT_EQ(candidates[2], "/dashboard/index.html");
    EXPECT_EQ(candidates[3], "/index.html");
}

class ResolveRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto table = BuiltAssetTable::from_export(fixture_.root());
        // A failed build ends SetUp here with the builder's message, because the next line
        // dereferences the result.
        ASSERT_TRUE(table.has_value()) << table.error().message;
        built_ = std::move(*table);
    }
    // dashboard.html and dashboard.txt exist side by side, so "/dashboard" must pick the page
    // while "/dashboard.txt" matches exactly. The reports folder holds pages that the main origin
    // must not hand out.
    assets_test::FixtureExport fixture_{{
        {"index.html", "<p>start</p>"},
        {"dashboard.html", "<p>dashboard</p>"},
        {"auth/oauth/callback.html", "<p>callback</p>"},
        {"reports/index.html", "<p>reports</p>"},
        {"reports/viewer.html", "<p>viewer</p>"},
        {"_app/app.js", "console.log(1)"},
        {"dashboard.txt", "route data"},
    }};
    std::unique_ptr<BuiltAssetTable> built_;
};

TEST_F(ResolveRequestTest, ServesEachRequestFromTheFirstCandidateThatAnswers) {
    struct Case {
        std::string_view request;
        std::string_view served_key;
    };
    // "/dashboard/" loses its slash, misses as "/dashboard" and is found as "/dashboard.html".
    // "/Dashboard" misses on its first three candidates because keys are case-sensitive, so it
    // ends at the start page.
    const Case cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/dashboard", "/dashboard.html"},
        {"/dashboard/", "/dashboard.html"},
        {"/dashboard.txt", "/dashboard.txt"},
        {"/auth/oauth/callback", "/auth/oauth/callback.html"},
        // The report app is served from its own origin only.
        {"/reports", "/index.html"},
        {"/reports/", "/index.html"},
        {"/reports/viewer", "/index.html"},
        {"/_app/app.js", "/_app/app.js"},
        {"/no/such/route", "/index.html"},
        {"/Dashboard", "/index.html"},
    };
    for (const Case& c : cases) {
        auto served = resolve_request(built_->table(), c.request);
        ASSERT_TRUE(served.has_value()) << c.request;
        EXPECT_EQ(served->key, c.served_key) << c.request;
        // The bytes are compared with a direct lookup of the expected key, so a right key with
        // another asset's content would still fail.
        EXPECT_EQ(served->bytes, built_->table().get_embedded_asset(c.served_key).value()) << c.request;
    }
}

TEST_F(ResolveRequestTest, TheReportOriginServesTheReportAppAndNothingElse) {
    struct Case {
        std::string_view request;
        // nullopt means that no asset answers; unlike the main origin, this one has no start page
        // to catch unknown paths.
        std::optional<std::string_view> served_key;
    };
    // "/reportsx" shares the letters of the folder name but does not lie inside it.
    // "/reports%2F..%2Findex.html" decodes to "/reports/../index.html", which begins with the
    // folder and must still get no answer. The bare "/" leads to the report app's own index page.
    const Case cases[] = {
        {"/reports", "/reports/index.html"},
        {"/reports/", "/reports/index.html"},
        {"/reports/viewer", "/reports/viewer.html"},
        {"/reports/no-such-page", std::nullopt},
        {"/", "/reports/index.html"},
        {"/dashboard", std::nullopt},
        {"/_app/app.js", std::nullopt},
        {"/reportsx", std::nullopt},
        {"/reports%2F..%2Findex.html", std::nullopt},
    };
    for (const Case& c : cases) {
        auto served = resolve_request(built_->table(), c.request, AssetOrigin::ReportApp);
        // Equality of the two has_value() results is asserted first, so served_key can be
        // dereferenced below whenever served holds a value.
        ASSERT_EQ(served.has_value(), c.served_key.has_value()) << c.request;
        if (served) {
            EXPECT_EQ(served->key, *c.served_key) << c.request;
        }
    }
}

TEST(AssetOriginForHost, OnlyTheTwoHostsOfTheScheme) {
    EXPECT_EQ(origin_for_host("localhost"), AssetOrigin::Main);
    EXPECT_EQ(origin_for_host("reports"), AssetOrigin::ReportApp);
    EXPECT_FALSE(origin_for_host("").has_value());
    // The host must match as a whole: neither different case nor a longer name that starts with
    // "reports" is accepted.
    EXPECT_FALSE(origin_for_host("Reports.evil").has_value());
}

TEST(ResolveRequest, AnExportWithoutAStartPageAnswersNothingForUnknownPaths) {
    assets_test::FixtureExport fixture(std::map<std::string, std::string>{{"other.html", "x"}});
    auto built = BuiltAssetTable::from_export(fixture.root());
    ASSERT_TRUE(built.has_value());
    // The candidates "/missing", "/missing.html", "/missing/index.html" and "/index.html" are all
    // absent here, so even the last resort fails.
    EXPECT_FALSE(resolve_request((*built)->table(), "/missing").has_value());
    EXPECT_EQ(resolve_request((*built)->table(), "/other")->key, "/other.html");
}

TEST(MimeType, ByExtension) {
    struct Case {
        std::string_view path;
        std::string_view type;
    };
    // Only a dot inside the last path segment counts, and it must not be that segment's first
    // character unless another follows. So "/dir.js/file" and "/.js" get the generic type, while
    // "/.tarnwick-build.json" is recognized by its last dot.
    const Case cases[] = {
        {"/index.html", "text/html"},       {"/_app/static/a.js", "text/javascript"},
        {"/a.css", "text/css"},             {"/.tarnwick-build.json", "application/json"},
        {"/dashboard.txt", "text/plain"},   {"/nav-icons/home.svg", "image/svg+xml"},
        {"/ai-bg.png", "image/png"},        {"/new-connection.gif", "image/gif"},
        {"/mongo-login.jpg", "image/jpeg"}, {"/favicon.ico", "image/x-icon"},
        {"/_app/media/codicon.ttf", "font/ttf"}, {"/a.woff2", "font/woff2"},
        {"/LICENSE", "application/octet-stream"}, {"/dir.js/file", "application/octet-stream"},
        {"/.js", "application/octet-stream"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mime_type_for(c.path), c.type) << c.path;
    }
}

TEST(PolicyWithHashes, AddsScriptHashesToScriptSrcAndLeavesTheRestAsConfigured) {
    const std::string configured = tarnwick_desktop_lib::content_security_policy();
    const CspHashEntry global[] = {{CspHashKind::Script, "'sha256-AAA='"}, {CspHashKind::Script, "'sha256-BBB='"}};
    const CspHashEntry page[] = {{CspHashKind::Script, "'sha256-CCC='"}};
    // The first sequence is the global one and the second the page's; the expected text below
    // relies on global hashes being written before page hashes.
    const std::string policy = policy_with_hashes(configured, CspHashSequence(global, page));

    // Cuts one directive out of a policy, from its name up to the next semicolon. The space after
    // the name keeps "script-src" from matching "script-src-elem". For the last directive find
    // returns npos, and substr clamps the oversized length to the end of the text.
    auto directive = [](const std::string& text, std::string_view name) {
        size_t at = text.find(std::string(name) + " ");
        return at == std::string::npos ? std::string() : text.substr(at, text.find(';', at) - at);
    };
    const std::string script_src = directive(configured, "script-src");
    // An empty result must stop the test, since find("") below would match at position 0 and build
    // a wrong expectation.
    ASSERT_FALSE(script_src.empty());
    EXPECT_EQ(directive(policy, "script-src"), script_src + " 'sha256-AAA=' 'sha256-BBB=' 'sha256-CCC='");
    // Everything but script-src is unchanged, in its order.
    std::string expected = configured;
    // The expected policy is the configured text with one stretch replaced, so a change of order,
    // spacing or content elsewhere makes the comparison fail.
    expected.replace(expected.find(script_src), script_src.size(),
                     script_src + " 'sha256-AAA=' 'sha256-BBB=' 'sha256-CCC='");
    EXPECT_EQ(policy, expected);
}

TEST(PolicyWithHashes, StyleHashesGoToStyleSrcAndMissingDirectivesFallBackToDefaultSrc) {
    const CspHashEntry entries[] = {{CspHashKind::Script, "'sha256-S='"}, {CspHashKind::Style, "'sha256-T='"}};
    // The policy has neither script-src nor style-src, so each is appended as a copy of the
    // default-src sources plus its hash. Without the copied sources the new directive would
    // override default-src and shut out 'self' and the CDN.
    EXPECT_EQ(policy_with_hashes("default-src 'self' https://cdn.example; img-src data:", CspHashSequence(entries, {})),
              "default-src 'self' https://cdn.example; img-src data:; "
              "script-src 'self' https://cdn.example 'sha256-S='; style-src 'self' https://cdn.example 'sha256-T='");
    // With no hashes no directive is added, and the trailing separator is dropped.
    EXPECT_EQ(policy_with_hashes("default-src 'self'; ", CspHashSequence()), "default-src 'self'");
    // With no default-src to copy from, the new directives consist of their hashes alone.
    EXPECT_EQ(policy_with_hashes("", CspHashSequence(entries, {})), "script-src 'sha256-S='; style-src 'sha256-T='");
}

}  // namespace
}  // namespace webshell::assets
