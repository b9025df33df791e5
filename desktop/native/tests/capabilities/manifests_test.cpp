// The permission vocabularies generated from the compact lists.
#include <gtest/gtest.h>

#include <set>

#include "capabilities/capability.h"
#include "capabilities/permission_manifest.h"

namespace tarnwick_desktop_lib::capabilities {
namespace {

// Parsed once and kept for the whole run, so references into it stay valid. After a failed parse
// the map is empty, and the lookups in manifest() then fail too.
const ManifestMap& manifests() {
    static const ManifestMap built = [] {
        auto result = compiled_manifests();
        EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
        return result ? std::move(*result) : ManifestMap{};
    }();
    return built;
}

// at() throws for an unknown key, so a misspelled key fails the test instead of being read as an
// empty manifest.
const PermissionManifest& manifest(const std::string& key) { return manifests().at(key); }

struct CountCase {
    const char* key;
    size_t permissions;
    size_t default_members;
    size_t sets;
};

class ManifestCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(ManifestCounts, MatchTheVocabulary) {
    const auto& c = GetParam();
    const auto& m = manifest(c.key);
    EXPECT_EQ(m.permissions.size(), c.permissions);
    EXPECT_EQ(m.default_set.members.size(), c.default_members);
    EXPECT_EQ(m.permission_sets.size(), c.sets);
    EXPECT_EQ(m.default_set.identifier, "default");
    EXPECT_EQ(m.default_set.description, "");
    // The default set has its own field. It must not also appear under "default" among the
    // permissions or sets, where one name could then mean two things.
    EXPECT_FALSE(m.permissions.contains("default"));
    EXPECT_FALSE(m.permission_sets.contains("default"));
    EXPECT_FALSE(m.global_scope_schema.has_value());
    // The identifier is stored twice, as the map key and inside the definition, and the two must
    // agree.
    for (const auto& [id, definition] : m.permissions) {
        EXPECT_EQ(id, definition.identifier);
    }
    for (const auto& member : m.default_set.members) {
        // A ":" marks a member that names something in another manifest, which is not looked up
        // here. An unqualified member must exist in this manifest, as a permission or as a set.
        bool qualified = member.find(':') != std::string::npos;
        EXPECT_TRUE(qualified || m.permissions.contains(member) || m.permission_sets.contains(member)) << member;
    }
}

// The "core" row has no permissions or sets of its own, so its nine default members can pass the
// member check only by being qualified. The default members of the "core:" rows add up to 92, the
// number of commands the core default reaches in a later test.
INSTANTIATE_TEST_SUITE_P(All, ManifestCounts,
                         ::testing::Values(CountCase{"core", 0, 9, 0}, CountCase{"core:app", 30, 8, 0},
                                           CountCase{"core:event", 8, 4, 0}, CountCase{"core:image", 10, 5, 0},
                                           CountCase{"core:menu", 44, 22, 0}, CountCase{"core:path", 16, 8, 0},
                                           CountCase{"core:resources", 2, 1, 0}, CountCase{"core:tray", 24, 12, 0},
                                           CountCase{"core:webview", 36, 4, 0}, CountCase{"core:window", 156, 28, 0},
                                           CountCase{"deep-link", 8, 1, 0}, CountCase{"dialog", 10, 3, 0},
                                           CountCase{"fs", 140, 3, 151}, CountCase{"log", 2, 1, 0},
                                           CountCase{"opener", 7, 3, 0}, CountCase{"shell", 10, 1, 0},
                                           CountCase{"updater", 8, 4, 0}));

TEST(Manifests, IterationOrderIsByteOrder) {
    // Reads both ends of the map, so the manifest must have at least one permission; "core" has
    // none and cannot be used here.
    auto first_last = [](const std::string& key) {
        const auto& p = manifest(key).permissions;
        return std::make_pair(p.begin()->first, p.rbegin()->first);
    };
    EXPECT_EQ(first_last("core:app"), std::make_pair(std::string("allow-app-hide"), std::string("deny-version")));
    EXPECT_EQ(first_last("core:webview"),
              std::make_pair(std::string("allow-clear-all-browsing-data"), std::string("deny-webview-size")));
    EXPECT_EQ(first_last("core:window"),
              std::make_pair(std::string("allow-activity-name"), std::string("deny-unminimize")));
    EXPECT_EQ(first_last("dialog"), std::make_pair(std::string("allow-ask"), std::string("deny-save")));
    // Names without an allow or deny prefix sort among the others, so "write-files" comes after
    // every "deny-" name and ends the list.
    EXPECT_EQ(first_last("fs"), std::make_pair(std::string("allow-copy-file"), std::string("write-files")));
    EXPECT_EQ(first_last("opener"),
              std::make_pair(std::string("allow-default-urls"), std::string("deny-reveal-item-in-dir")));
    const auto& sets = manifest("fs").permission_sets;
    EXPECT_EQ(sets.begin()->first, "allow-app-meta");
    EXPECT_EQ(sets.rbegin()->first, "deny-default");
}

TEST(Manifests, SpecialPermissions) {
    const auto& fs = manifest("fs").permissions;
    // Allowing and denying are not mirror images. The allow form also admits "open" and "write",
    // while the deny form names "write_file" alone, so denying it does not name the other two.
    EXPECT_EQ(fs.at("allow-write-file").commands_allow, (std::vector<std::string>{"write_file", "open", "write"}));
    EXPECT_EQ(fs.at("deny-write-file").commands_deny, (std::vector<std::string>{"write_file"}));
    EXPECT_EQ(fs.at("allow-read-text-file-lines").commands_allow,
              (std::vector<std::string>{"read_text_file_lines", "read_text_file_lines_next"}));
    EXPECT_EQ(fs.at("deny-read-text-file-lines").commands_deny, (std::vector<std::string>{"read_text_file_lines"}));
    EXPECT_EQ(fs.at("create-app-specific-dirs").commands_allow,
              (std::vector<std::string>{"mkdir", "scope-app-index"}));
    EXPECT_FALSE(fs.at("create-app-specific-dirs").scope_allow.has_value());

    // Dereferences scope_allow unchecked, so it may be used only with permissions that carry a
    // scope.
    auto paths = [&](const std::string& id) {
        std::vector<std::string> out;
        for (const auto& entry : *fs.at(id).scope_allow) {
            out.push_back(entry["path"].get<std::string>());
        }
        return out;
    };
    // The three forms differ in depth: the plain one covers the folder and its direct children,
    // "-index" the folder alone, and "-recursive" the folder and everything below it.
    EXPECT_EQ(paths("scope-download"), (std::vector<std::string>{"$DOWNLOAD", "$DOWNLOAD/*"}));
    EXPECT_EQ(paths("scope-download-index"), (std::vector<std::string>{"$DOWNLOAD"}));
    EXPECT_EQ(paths("scope-home-recursive"), (std::vector<std::string>{"$HOME", "$HOME/**"}));
    // Five application folders with two entries each, kept in the order they are listed rather
    // than sorted.
    EXPECT_EQ(paths("scope-app-recursive"),
              (std::vector<std::string>{"$APPCONFIG", "$APPCONFIG/**", "$APPDATA", "$APPDATA/**", "$APPLOCALDATA",
                                        "$APPLOCALDATA/**", "$APPCACHE", "$APPCACHE/**", "$APPLOG", "$APPLOG/**"}));
    size_t scope_entries = 0;
    for (const auto& [id, definition] : fs) {
        scope_entries += definition.scope_allow ? definition.scope_allow->size() : 0;
    }
    // The total covers the scopes not sampled above: a lost or doubled entry in any of them
    // changes it.
    EXPECT_EQ(scope_entries, 145u);
    // Such a set pairs a permission for commands with one for paths. Read access takes the scope
    // that includes the folder's children, metadata access only the index scope.
    EXPECT_EQ(manifest("fs").permission_sets.at("allow-home-read").members,
              (std::vector<std::string>{"read-all", "scope-home"}));
    EXPECT_EQ(manifest("fs").permission_sets.at("allow-home-meta").members,
              (std::vector<std::string>{"read-meta", "scope-home-index"}));

    const auto& dialog = manifest("dialog").permissions;
    // "ask" and "confirm" are not commands of their own but stand for "message". Denying confirm
    // therefore names the same command that allow-ask admits.
    EXPECT_EQ(dialog.at("allow-ask").commands_allow, (std::vector<std::string>{"message"}));
    EXPECT_EQ(dialog.at("deny-confirm").commands_deny, (std::vector<std::string>{"message"}));
    EXPECT_EQ(manifest("dialog").default_set.members,
              (std::vector<std::string>{"allow-message", "allow-save", "allow-open"}));
    const auto& urls = manifest("opener").permissions.at("allow-default-urls");
    // This permission names no command. It only contributes URL patterns, so by itself it lets a
    // page call nothing.
    EXPECT_TRUE(urls.commands_allow.empty());
    EXPECT_EQ(urls.scope_allow->size(), 4u);
    EXPECT_EQ(manifest("updater").default_set.members,
              (std::vector<std::string>{"allow-check", "allow-download", "allow-install",
                                        "allow-download-and-install"}));
    // Permission names use hyphens and command names use underscores, and every hyphen after the
    // prefix has to be converted.
    EXPECT_EQ(manifest("core:window").permissions.at("deny-set-visible-on-all-workspaces").commands_deny,
              (std::vector<std::string>{"set_visible_on_all_workspaces"}));
}

TEST(Manifests, CoreDefaultReachesNinetyTwoCommands) {
    auto authority = resolve(manifests(), {Capability{.identifier = "t",
                                                       .windows = {"main"},
                                                       .local = true,
                                                       .permissions = {{"core", "default", {}}}}});
    // Asserted because the code below dereferences the result.
    ASSERT_TRUE(authority.has_value());
    std::map<std::string, int> per_facility;
    for (const auto& [key, grants] : authority->resolved_grants) {
        // Cuts the facility out of the key: the prefix "plugin:" is 7 characters long, so in
        // "plugin:menu|new" the bar is at 11 and the 11 - 7 = 4 characters from position 7 give
        // "menu".
        per_facility[key.substr(7, key.find('|') - 7)]++;
    }
    EXPECT_EQ(authority->resolved_grants.size(), 92u);
    EXPECT_EQ(per_facility, (std::map<std::string, int>{{"app", 8}, {"event", 4}, {"image", 5}, {"menu", 22},
                                                        {"path", 8}, {"resources", 1}, {"tray", 12}, {"webview", 4},
                                                        {"window", 28}}));
}

// Identifiers are case-sensitive, and one that is unknown makes the whole resolution fail instead
// of being skipped, so a typing error cannot quietly leave a capability with fewer permissions
// than it lists.
TEST(Manifests, UnknownIdentifiersAndCaseFailResolution) {
    auto resolved = resolve(manifests(), {Capability{.identifier = "t",
                                                     .windows = {"main"},
                                                     .local = true,
                                                     .permissions = {{"core:window", "Allow-close", {}}}}});
    EXPECT_FALSE(resolved.has_value());
    // Text that cannot be parsed is likewise reported as an error result, not as a partly filled
    // map.
    EXPECT_FALSE(parse_manifests("commands x\n").has_value());
}

}  // namespace
}  // namespace tarnwick_desktop_lib::capabilities
