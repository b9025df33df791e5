// The table compiled into this build, checked against the export it was made from.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "assets/fixture_export.h"
#include "assets/inline_scripts.h"
#include "assets/request_rules.h"
#include "lib/embedded_assets.h"

namespace {

namespace fs = std::filesystem;
using assets_test::openssl_hash_source;
using assets_test::read_file;

// The directory comes from the build as a macro, so these tests need the export to be still on
// disk and unchanged since the table was compiled.
const fs::path kExport = TARNWICK_FRONTEND_EXPORT_DIR;

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

TEST(EmbeddedTable, HoldsEveryFileOfTheExportUnderItsPath) {
    auto assets = tarnwick_desktop_lib::embedded_assets();
    ASSERT_NE(assets, nullptr);
    std::set<std::string> on_disk;
    for (const auto& file : fs::recursive_directory_iterator(kExport)) {
        // Directories are visited too, but they have no key of their own.
        if (!file.is_regular_file()) {
            continue;
        }
        // Builds the key form of the table: a file reports/viewer.html below the export root
        // becomes "/reports/viewer.html", with forward slashes on any platform.
        std::string path = "/" + file.path().lexically_relative(kExport).generic_string();
        on_disk.insert(path);
        EXPECT_EQ(assets->get_embedded_asset(path), bytes_of(read_file(file.path()))) << path;
    }
    std::set<std::string> in_table;
    for (const auto& entry : assets->iter_embedded_assets()) {
        in_table.emplace(entry.asset_path);
    }
    // The loop above proves that each file is in the table; comparing the sets also proves that
    // the table holds nothing beyond the export.
    EXPECT_EQ(in_table, on_disk);
    // Named pages are checked by hand, because two equal but incomplete sets would pass the
    // comparison above.
    for (std::string_view page : {"/index.html", "/reports/index.html", "/reports/viewer.html", "/reports/auth.html",
                                  "/.tarnwick-build.json"}) {
        EXPECT_TRUE(in_table.contains(std::string(page))) << page;
    }
}

TEST(EmbeddedTable, TheBuildRecordNamesTheConfiguredServiceAddresses) {
    auto assets = tarnwick_desktop_lib::embedded_assets();
    auto record = assets->get_embedded_asset("/.tarnwick-build.json");
    ASSERT_TRUE(record.has_value());
    auto json = nlohmann::json::parse(record->begin(), record->end());
    EXPECT_EQ(json.at("schemaVersion"), 1);
    EXPECT_EQ(json.at("profile"), "production");
    EXPECT_EQ(json.at("apiUrl"), TARNWICK_TEST_CLOUD_ORIGIN);
    EXPECT_EQ(json.at("reportApiUrl"), "https://" TARNWICK_TEST_SHARED_REPORTS_HOST);
    EXPECT_EQ(json.at("digest").get<std::string>().size(), 64U);
}

TEST(EmbeddedTable, TheStartPageIsExactAndItsNeighboursMiss) {
    auto assets = tarnwick_desktop_lib::embedded_assets();
    EXPECT_EQ(assets->get_embedded_asset("/index.html"), bytes_of(read_file(kExport / "index.html")));
    // "/dashboard" is no key even though the route works: the lookup is exact, and resolve_request
    // finds "/dashboard/index.html" further down.
    for (std::string_view miss : {"/Index.html", "index.html", "/dashboard"}) {
        EXPECT_FALSE(assets->get_embedded_asset(miss).has_value()) << miss;
    }
    // A route directory is served its own page; a route the export does not know, the start page.
    auto route = webshell::assets::resolve_request(*assets, "/dashboard");
    ASSERT_TRUE(route.has_value());
    EXPECT_EQ(route->key, "/dashboard/index.html");
    auto unknown = webshell::assets::resolve_request(*assets, "/no-such-route");
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->key, "/index.html");
}

// The list for a page is the hashes of all script files followed by those of its own inline
// scripts. The test cuts the list at the number of .js files and checks each part against hashes
// made by openssl from the export.
TEST(EmbeddedTable, PagesListTheirInlineScriptsAfterEveryScriptFile) {
    auto assets = tarnwick_desktop_lib::embedded_assets();
    // A multiset, because script files with equal content each keep an entry and the count is used
    // below as the place to cut.
    std::multiset<std::string> script_files;
    for (const auto& file : fs::recursive_directory_iterator(kExport)) {
        if (file.is_regular_file() && file.path().extension() == ".js") {
            script_files.insert(openssl_hash_source(read_file(file.path())));
        }
    }
    for (std::string_view page : {"/index.html", "/reports/viewer.html"}) {
        std::vector<std::string> sources;
        for (const auto& entry : assets->csp_hashes_for_page(page)) {
            sources.emplace_back(entry.source);
        }
        // The leading slash must go: joining a path with an absolute one would discard kExport.
        const std::string html = read_file(kExport / std::string(page.substr(1)));
        std::vector<std::string> inline_sources;
        for (std::string_view script : webshell::assets::inline_scripts(html)) {
            inline_sources.push_back(openssl_hash_source(std::string(script)));
        }
        // Without this check a page with no inline scripts would pass on two empty lists.
        ASSERT_FALSE(inline_sources.empty()) << page;
        // Must stop the test on failure, since the iterators below would run past the end of a
        // list that is too short.
        ASSERT_EQ(sources.size(), script_files.size() + inline_sources.size()) << page;
        // The script file part is compared without regard to order, the inline part in document
        // order.
        std::multiset<std::string> global(sources.begin(), sources.begin() + static_cast<long>(script_files.size()));
        EXPECT_EQ(global, script_files) << page;
        EXPECT_EQ(std::vector<std::string>(sources.begin() + static_cast<long>(script_files.size()), sources.end()),
                  inline_sources)
            << page;
    }
    // The report pages carry their JSON data block as their last inline script.
    const std::string viewer = read_file(kExport / "reports/viewer.html");
    auto scripts = webshell::assets::inline_scripts(viewer);
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[1], "{\"app\":\"reports\",\"page\":\"viewer\"}");
    // A path that is not a page gets the script file hashes alone, whether or not it has an entry.
    EXPECT_EQ(assets->csp_hashes_for_page("/favicon.svg").size(), script_files.size());
}

}  // namespace
