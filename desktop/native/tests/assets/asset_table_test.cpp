/*
 * Builds asset tables from a small export on disk and checks what they hand out: file bytes by
 * exact path, stored streams by iteration, and script hashes by page. Most tests share a fixture
 * that writes the export and builds its table anew for each test. Expected bytes come from the
 * strings the export was written from, and expected hashes from the openssl command line, so the
 * table is not checked against itself. The later tests cover damaged streams, an empty export and
 * a missing one.
 */
#include "assets/asset_table.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "assets/fixture_export.h"
#include "assets/request_rules.h"
#include "assets/table_builder.h"

namespace webshell::assets {
namespace {

using assets_test::FixtureExport;
using assets_test::openssl_hash_source;

// The scripts are separate constants so that the page text and the expected hashes use the same
// bytes. The line breaks and quotes belong to the hashed text.
const std::string kIndexScript1 = "\n  performance.mark('first');\n  document.title = \"Tarnwick\";\n";
const std::string kIndexJson = "{\"app\":\"main\",\"n\":1}";
const std::string kIndexScript3 = "window.__three = 3;";
const std::string kAppJs = "export const answer = 42;\n";

// A fixed seed gives the same bytes on every run, because the output of mt19937 is set by the C++
// standard.
std::string random_bytes(size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(generator() & 0xff);
    }
    return bytes;
}

std::vector<uint8_t> as_bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Returns the sources in stored order, which the page tests rely on, and checks on the way that
// each entry is a script hash.
std::vector<std::string> sources_of(const CspHashSequence& sequence) {
    std::vector<std::string> sources;
    for (const CspHashEntry& entry : sequence) {
        EXPECT_EQ(entry.kind, CspHashKind::Script);
        sources.emplace_back(entry.source);
    }
    return sources;
}

// The page strings are declared before fixture_ because its initialiser reads them. The table is
// built in SetUp, since ASSERT_TRUE needs a void function and a failure there keeps the test body
// from running.
class AssetTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto built = BuiltAssetTable::from_export(fixture_.root());
        ASSERT_TRUE(built.has_value()) << built.error().message;
        built_ = std::move(*built);
    }
    const EmbeddedAssetTable& table() const { return built_->table(); }

    // Holds three inline scripts that must be hashed and two that must not: the one with src and
    // the one inside a comment.
    const std::string index_html_ = "<!doctype html><html><head><script>" + kIndexScript1 +
                                    "</script><script src=\"/_app/app.js\" type=module></script>"
                                    "<!-- <script>commented()</script> --></head><body>"
                                    "<script type=\"application/json\" id=\"data\">" + kIndexJson +
                                    "</script><script>" + kIndexScript3 + "</script></body></html>";
    const std::string viewer_html_ = "<html><script>" + kIndexScript3 +
                                     "</script><script type=\"application/json\">{\"page\":\"viewer\"}</script></html>";
    // Random bytes leave brotli nothing to compress, so the stored stream comes out larger than
    // the file.
    const std::string incompressible_ = random_bytes(300000, 7);
    // Nine files, a count the iteration test repeats. app.js and copy.js have equal content to
    // show that duplicates are kept, and empty.txt covers a file of 0 bytes.
    FixtureExport fixture_{{
        {"index.html", index_html_},
        {"dashboard.html", "<html><body>dashboard</body></html>"},
        {"reports/viewer.html", viewer_html_},
        {"_app/app.js", kAppJs},
        {"_app/copy.js", kAppJs},
        {"_app/other.js", "console.log('other')"},
        {".tarnwick-build.json", "{\"schemaVersion\":1}"},
        {"ai-bg-dark.png", incompressible_},
        {"empty.txt", ""},
    }};
    std::unique_ptr<BuiltAssetTable> built_;
};

TEST_F(AssetTableTest, LookupIsExactAndDecodesTheFilesBytes) {
    EXPECT_EQ(table().get_embedded_asset("/index.html"), as_bytes(index_html_));
    EXPECT_EQ(table().get_embedded_asset("/reports/viewer.html"), as_bytes(viewer_html_));
    EXPECT_EQ(table().get_embedded_asset("/.tarnwick-build.json"), as_bytes("{\"schemaVersion\":1}"));
    // An empty file is a hit with no bytes, which must stay distinct from a miss.
    EXPECT_EQ(table().get_embedded_asset("/empty.txt"), std::vector<uint8_t>());
    // Keys are compared as they stand: no case folding, no percent decoding, no joining of double
    // slashes and no added extension. "/dashboard" misses although "/dashboard.html" exists,
    // because trying other candidates is the job of resolve_request.
    for (std::string_view miss : {"/Index.html", "index.html", "/dashboard", "/index.html/", "/index.htm", "",
                                  "/", "/INDEX.HTML", "/%69ndex.html", "/_app//app.js"}) {
        EXPECT_FALSE(table().get_embedded_asset(miss).has_value()) << "'" << miss << "'";
    }
}

TEST_F(AssetTableTest, AStreamLongerThanItsFileStillDecodesToExactlyTheFile) {
    const AssetEntry* entry = table().data().asset_map.find("/ai-bg-dark.png");
    ASSERT_NE(entry, nullptr);
    // Guards the premise of the test: if the stream were not longer than the file, the checks
    // below would prove nothing about that case.
    EXPECT_GT(entry->brotli_stream.size(), incompressible_.size());
    auto decoded = table().get_embedded_asset("/ai-bg-dark.png");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->size(), incompressible_.size());
    EXPECT_EQ(*decoded, as_bytes(incompressible_));
}

TEST_F(AssetTableTest, IterationYieldsEveryPathOnceWithItsStoredStream) {
    auto entries = table().iter_embedded_assets();
    EXPECT_EQ(entries.size(), 9u);
    std::set<std::string_view> paths;
    for (const AssetEntry& entry : entries) {
        paths.insert(entry.asset_path);
        auto decoded = decode_brotli_stream(entry.brotli_stream);
        ASSERT_TRUE(decoded.has_value()) << entry.asset_path;
        EXPECT_EQ(*decoded, table().get_embedded_asset(entry.asset_path).value());
        // Slot order: the entry sits where the lookup rule looks for it.
        EXPECT_EQ(table().data().asset_map.find(entry.asset_path), &entry);
    }
    // A set drops repeats, so 9 entries and 9 distinct paths together mean that no path comes
    // twice.
    EXPECT_EQ(paths.size(), 9u);
    const AssetEntry* index = table().data().asset_map.find("/index.html");
    ASSERT_NE(index, nullptr);
    // Shows that the stored stream is not the plain page text, so iteration hands out encoded
    // bytes.
    EXPECT_NE(std::vector<uint8_t>(index->brotli_stream.begin(), index->brotli_stream.end()), as_bytes(index_html_));
}

TEST_F(AssetTableTest, ScriptHashesEqualAnIndependentSha256) {
    // Global: every .js file, equal files giving equal entries, both kept.
    std::vector<std::string> global;
    for (const CspHashEntry& entry : table().data().global_script_hashes) {
        global.emplace_back(entry.source);
    }
    // A multiset ignores order but counts repeats, so the hash shared by app.js and copy.js must
    // appear twice.
    std::multiset<std::string> expected_global{openssl_hash_source(kAppJs), openssl_hash_source(kAppJs),
                                               openssl_hash_source("console.log('other')")};
    EXPECT_EQ(std::multiset<std::string>(global.begin(), global.end()), expected_global);
    for (const std::string& source : global) {
        // 53 is 8 characters for the opening quote and "sha256-", 44 for the base64 of 32 bytes,
        // and 1 for the closing quote.
        EXPECT_EQ(source.size(), 53u);
    }

    // A page: the global list in stored order, then its inline scripts in
    // document order, the JSON data block included, src and comments not.
    std::vector<std::string> expected_index = global;
    for (const std::string& script : {kIndexScript1, kIndexJson, kIndexScript3}) {
        expected_index.push_back(openssl_hash_source(script));
    }
    EXPECT_EQ(sources_of(table().csp_hashes_for_page("/index.html")), expected_index);

    std::vector<std::string> expected_viewer = global;
    expected_viewer.push_back(openssl_hash_source(kIndexScript3));
    expected_viewer.push_back(openssl_hash_source("{\"page\":\"viewer\"}"));
    EXPECT_EQ(sources_of(table().csp_hashes_for_page("/reports/viewer.html")), expected_viewer);

    // A page without inline scripts, a file that is no page, and paths that
    // are not keys: the global list alone.
    for (std::string_view path : {"/dashboard.html", "/_app/app.js", "/favicon.ico", "index.html", "/dashboard"}) {
        EXPECT_EQ(sources_of(table().csp_hashes_for_page(path)), global) << path;
    }
}

TEST_F(AssetTableTest, AFastBuiltTableServesTheSameBytesUnderTheSameLayoutAndHashes) {
    auto fast = BuiltAssetTable::from_export(fixture_.root(), Compression::Fast);
    ASSERT_TRUE(fast.has_value()) << fast.error().message;
    // The hash key must not depend on the compression level, so both builds place their entries by
    // the same key.
    EXPECT_EQ((*fast)->hash_key(), built_->hash_key());
    ASSERT_EQ((*fast)->table().iter_embedded_assets().size(), table().iter_embedded_assets().size());
    for (const AssetEntry& entry : table().iter_embedded_assets()) {
        auto served = (*fast)->table().get_embedded_asset(entry.asset_path);
        ASSERT_TRUE(served.has_value()) << entry.asset_path;
        // Only decoded bytes are compared, since the stored streams may differ between the two
        // levels.
        EXPECT_EQ(served, table().get_embedded_asset(entry.asset_path)) << entry.asset_path;
    }
    for (std::string_view page : {"/index.html", "/reports/viewer.html", "/dashboard.html"}) {
        EXPECT_EQ(sources_of((*fast)->table().csp_hashes_for_page(page)), sources_of(table().csp_hashes_for_page(page)))
            << page;
    }
}

// Each "\r\n" counts as one "\n", so the hash covers "\nlet a = 1;\n". A browser hashes the text
// after that step, and a hash of the raw bytes would not match. The export has no .js file, so the
// page's list holds this one source.
TEST(AssetTableHashes, AnInlineScriptWithCarriageReturnsIsHashedAsTheParserSeesIt) {
    FixtureExport fixture(std::map<std::string, std::string>{{"index.html", "<script>\r\nlet a = 1;\r\n</script>"}});
    auto built = BuiltAssetTable::from_export(fixture.root());
    ASSERT_TRUE(built.has_value());
    auto sources = sources_of((*built)->table().csp_hashes_for_page("/index.html"));
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0], openssl_hash_source("\nlet a = 1;\n"));
}

// A table whose entries are those of the fixture with one stream replaced.
class DamagedStream {
public:
    // Copies the entries, swaps the stream of the matching path and builds a new table over the
    // result. Paths, their order and the rest of the data stay as they were, so lookups still
    // reach the same slots. A path that matches nothing leaves the table unchanged.
    DamagedStream(const EmbeddedAssetTable& original, std::string_view path, std::vector<uint8_t> stream)
        : stream_(std::move(stream)) {
        auto source = original.iter_embedded_assets();
        entries_.assign(source.begin(), source.end());
        for (AssetEntry& entry : entries_) {
            if (entry.asset_path == path) {
                entry.brotli_stream = stream_;
            }
        }
        EmbeddedAssetTableData data = original.data();
        data.asset_map.entries = entries_;
        table_ = std::make_unique<EmbeddedAssetTable>(data);
    }
    const EmbeddedAssetTable& table() const { return *table_; }

private:
    // The table is built over stream_ and entries_, so they are declared first and are destroyed
    // after it.
    std::vector<uint8_t> stream_;
    std::vector<AssetEntry> entries_;
    std::unique_ptr<EmbeddedAssetTable> table_;
};

TEST_F(AssetTableTest, ACorruptStreamAnswersNothingExactlyLikeAMiss) {
    const AssetEntry* dashboard = table().data().asset_map.find("/dashboard.html");
    ASSERT_NE(dashboard, nullptr);
    std::vector<uint8_t> stored(dashboard->brotli_stream.begin(), dashboard->brotli_stream.end());

    std::vector<uint8_t> flipped = stored;
    // Changes every third byte, starting with the first, so the header of the stream is hit as
    // well.
    for (size_t i = 0; i < flipped.size(); i += 3) {
        flipped[i] ^= 0x5a;
    }
    std::vector<uint8_t> truncated(stored.begin(), stored.begin() + static_cast<long>(stored.size() / 2));
    std::vector<uint8_t> trailing = stored;
    // One extra byte after a complete stream must also be refused: the stream has to end exactly
    // where the stored bytes end.
    trailing.push_back(0x00);
    const std::vector<uint8_t> not_brotli = as_bytes("<html><body>dashboard</body></html>");

    // The last case is a stream of no bytes, which is damage and not an empty file.
    for (const auto& damaged : {flipped, truncated, trailing, not_brotli, std::vector<uint8_t>()}) {
        DamagedStream bad(table(), "/dashboard.html", damaged);
        EXPECT_FALSE(bad.table().get_embedded_asset("/dashboard.html").has_value());
        // The shell then goes on to its next candidate: the start page.
        auto served = resolve_request(bad.table(), "/dashboard");
        ASSERT_TRUE(served.has_value());
        EXPECT_EQ(served->key, "/index.html");
        // The damage stays with one entry, and the others still decode.
        EXPECT_EQ(bad.table().get_embedded_asset("/index.html"), as_bytes(index_html_));
    }
}

TEST(AssetTableEmpty, AnEmptyExportAnswersNothing) {
    FixtureExport fixture(std::map<std::string, std::string>{});
    auto built = BuiltAssetTable::from_export(fixture.root());
    ASSERT_TRUE(built.has_value());
    const EmbeddedAssetTable& table = (*built)->table();
    // With no keys there are no displacements to index, so the lookup below must answer before it
    // uses them.
    EXPECT_TRUE(table.data().asset_map.displacements.empty());
    EXPECT_FALSE(table.get_embedded_asset("/index.html").has_value());
    EXPECT_TRUE(table.iter_embedded_assets().empty());
    EXPECT_TRUE(table.csp_hashes_for_page("/index.html").empty());
}

// A missing directory is reported as an error, unlike an empty one, which builds a valid empty
// table.
TEST(AssetTableBuilder, AMissingExportIsAnError) {
    auto built = BuiltAssetTable::from_export("/nonexistent/tarnwick-export");
    ASSERT_FALSE(built.has_value());
    EXPECT_NE(built.error().message.find("is not a directory"), std::string::npos);
}

}  // namespace
}  // namespace webshell::assets
