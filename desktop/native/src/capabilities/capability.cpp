/*
 * Turns the compiled-in permission lists into the lookup tables that CapabilityChecker reads. The
 * capability text is parsed into permissions with optional scopes, each permission is expanded
 * through its nested sets down to single definitions, and the commands of those become grants or
 * denials under keys such as "plugin:window|close". Scopes are kept apart, either under a numeric
 * id that grants refer to or as a global scope of a manifest. Errors travel up as results until
 * the checker is built, where they end the program.
 */
#include "capabilities/capability.h"

#include <algorithm>
#include <set>

#include "capabilities/capability_data.h"
#include "capabilities/list_reader.h"
#include "core/panic.h"

namespace tarnwick_desktop_lib::capabilities {
namespace {

// The search resumes behind the inserted value, so a value that contains the name is not replaced
// again and the loop ends. The name must not be empty, since an empty one would be found at every
// position.
std::string substitute(std::string text, std::string_view name, std::string_view value) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
        text.replace(at, name.size(), value);
    }
    return text;
}

// "core:window:allow-close" -> ("core:window", "allow-close")
std::pair<std::string, std::string> split_qualified(std::string_view qualified) {
    // The last colon splits, because a manifest key can contain one itself. Without a colon the
    // manifest part is empty, which expand takes as the manifest of the enclosing set.
    auto colon = qualified.rfind(':');
    if (colon == std::string_view::npos) {
        return {"", std::string(qualified)};
    }
    return {std::string(qualified.substr(0, colon)), std::string(qualified.substr(colon + 1))};
}

// One permission reached by expansion. The manifest is stored with it because a set may name
// members of other manifests, and the definition points into the ManifestMap, which must outlive
// it.
struct Expanded {
    std::string manifest;
    const PermissionDefinition* definition;
};

// Walks the sets depth first and appends each single permission to out. A permission reached by
// two routes is appended twice. After a failure out may hold part of the result and visiting is
// not unwound, so the caller must drop both.
webshell::Status expand(const ManifestMap& manifests, const std::string& manifest_key, const std::string& identifier,
                        std::vector<Expanded>& out, std::set<std::string>& visiting) {
    auto manifest = manifests.find(manifest_key);
    if (manifest == manifests.end()) {
        return webshell::fail("unknown manifest \"" + manifest_key + "\"");
    }
    std::string qualified = manifest_key + ":" + identifier;
    // visiting holds just the sets on the current path. If "fs:a" lists b and b lists a, the
    // second insertion of "fs:a" fails and stops what would be endless recursion.
    if (!visiting.insert(qualified).second) {
        return webshell::fail("the set " + qualified + " contains itself");
    }
    const PermissionSet* set = nullptr;
    // The name "default" means the manifest's default set and is not looked up elsewhere. For
    // other names a set takes precedence over a permission of the same name.
    if (identifier == "default") {
        set = &manifest->second.default_set;
    } else if (auto found = manifest->second.permission_sets.find(identifier);
               found != manifest->second.permission_sets.end()) {
        set = &found->second;
    }
    if (set != nullptr) {
        for (const auto& member : set->members) {
            auto [member_manifest, member_id] = split_qualified(member);
            auto done = expand(manifests, member_manifest.empty() ? manifest_key : member_manifest, member_id, out,
                               visiting);
            if (!done) {
                return done;
            }
        }
    } else if (auto found = manifest->second.permissions.find(identifier);
               found != manifest->second.permissions.end()) {
        out.push_back(Expanded{manifest_key, &found->second});
    } else {
        return webshell::fail("unknown permission \"" + qualified + "\"");
    }
    // Leaving the path again lets a sibling set include the same member without being taken for a
    // cycle.
    visiting.erase(qualified);
    return webshell::ok();
}

// The "core:" prefix is dropped here: manifest "core:window" with command "close" gives
// "plugin:window|close". The checker compares these keys byte for byte.
std::string command_key(const std::string& manifest, const std::string& command) {
    return "plugin:" + facility_part(manifest) + "|" + command;
}

}  // namespace

std::string facility_part(std::string_view manifest_key) {
    return std::string(manifest_key.starts_with("core:") ? manifest_key.substr(5) : manifest_key);
}

// Reads one statement a line. Repeated capability, windows or origin lines replace the earlier
// value, while permission lines add up. A known keyword with too few or too many words falls
// through to the unknown-line error.
webshell::Result<Capability> parse_capability(std::string_view text, std::string_view web_host) {
    Capability capability;
    for (auto& words : read_list_lines(text)) {
        for (auto& word : words) {
            // The host is filled in after the line was split, so the value stays within its word.
            word = substitute(word, "${WEB_HOST}", web_host);
        }
        // The reader drops blank lines, so there is a first word.
        const std::string& keyword = words[0];
        if (keyword == "capability" && words.size() == 2) {
            capability.identifier = words[1];
        } else if (keyword == "windows") {
            capability.windows.assign(words.begin() + 1, words.end());
        } else if (keyword == "origin" && words.size() == 2) {
            // Any word other than "local" makes the capability remote.
            capability.local = words[1] == "local";
        } else if (keyword == "permission" && words.size() >= 2) {
            auto [manifest, identifier] = split_qualified(words[1]);
            CapabilityPermission permission{.manifest = manifest, .identifier = identifier, .scope_allow = {}};
            std::string section;
            for (size_t i = 2; i < words.size(); ++i) {
                // A word ending in a colon opens a section for the values after it. In "permission
                // opener:x url: A B path: C" the result is three entries, url A, url B and path C;
                // a value before any section is an error.
                if (words[i].ends_with(':')) {
                    section = words[i].substr(0, words[i].size() - 1);
                } else if (section == "url" || section == "path") {
                    permission.scope_allow.push_back(ScopeEntry{{section, words[i]}});
                } else {
                    return webshell::fail("unexpected word \"" + words[i] + "\" in the capability");
                }
            }
            capability.permissions.push_back(std::move(permission));
        } else {
            return webshell::fail("unknown capability line \"" + keyword + "\"");
        }
    }
    return capability;
}

// Scope ids are unique across all the capabilities passed in, since the counter lives outside the
// loops. The first error abandons the whole authority, so no half-filled table gets out.
webshell::Result<PermissionAuthority> resolve(ManifestMap manifests, const std::vector<Capability>& capabilities) {
    PermissionAuthority authority;
    uint64_t next_scope_id = 1;
    for (const Capability& capability : capabilities) {
        // The template for the grants of this capability. It has no webview patterns, so the
        // window patterns alone decide which windows it serves.
        ResolvedGrant unscoped{.page_origin = PageOrigin{.local = capability.local, .remote_pattern = ""},
                               .window_patterns = capability.windows,
                               .webview_patterns = {},
                               .command_scope_id = std::nullopt};
        for (const CapabilityPermission& permission : capability.permissions) {
            std::vector<Expanded> expanded;
            // A fresh set for each permission: cycle detection concerns one expansion only.
            std::set<std::string> visiting;
            if (auto done = expand(manifests, permission.manifest, permission.identifier, expanded, visiting); !done) {
                return std::unexpected(done.error());
            }
            std::vector<std::pair<std::string, std::string>> allowed;  // (manifest, command)
            for (const Expanded& item : expanded) {
                for (const auto& command : item.definition->commands_allow) {
                    allowed.emplace_back(item.manifest, command);
                }
                for (const auto& command : item.definition->commands_deny) {
                    authority.denied_grants[command_key(item.manifest, command)].push_back(unscoped);
                }
                // A scope that comes with no command widens the facility as a whole.
                if (item.definition->commands_allow.empty() && item.definition->scope_allow) {
                    auto& global = authority.global_scopes[item.manifest].allow;
                    global.insert(global.end(), item.definition->scope_allow->begin(),
                                  item.definition->scope_allow->end());
                }
            }
            // Without a scope of its own the permission gives plain grants, and a key that already
            // has an unscoped grant gets no second one.
            if (permission.scope_allow.empty()) {
                for (const auto& [manifest, command] : allowed) {
                    auto& grants = authority.resolved_grants[command_key(manifest, command)];
                    bool has_unscoped = std::any_of(grants.begin(), grants.end(),
                                                    [](const ResolvedGrant& g) { return !g.command_scope_id; });
                    if (!has_unscoped) {
                        grants.push_back(unscoped);
                    }
                }
            } else if (allowed.empty()) {
                // There is no command whose grant could carry the scope, so its entries join the
                // manifest's global scope.
                auto& global = authority.global_scopes[permission.manifest].allow;
                global.insert(global.end(), permission.scope_allow.begin(), permission.scope_allow.end());
            } else {
                // The commands of one permission share a single scope: if the first scoped
                // permission allows two commands, both grants carry id 1, and the next scoped
                // permission gets id 2.
                uint64_t id = next_scope_id++;
                authority.command_scopes[id] = GrantScope{.allow = permission.scope_allow, .deny = {}};
                for (const auto& [manifest, command] : allowed) {
                    ResolvedGrant scoped = unscoped;
                    scoped.command_scope_id = id;
                    authority.resolved_grants[command_key(manifest, command)].push_back(scoped);
                }
            }
        }
    }
    // The move comes last because the expansion above looks things up in manifests and points into
    // it.
    authority.permission_manifests = std::move(manifests);
    // With this off, the program's own commands need no grant when a local page calls them.
    authority.checks_app_commands = false;
    return authority;
}

// Manifests are read before the capability, so a fault in them is the one reported when both are
// malformed.
webshell::Result<PermissionAuthority> compiled_authority(std::string_view web_host) {
    auto manifests = compiled_manifests();
    if (!manifests) {
        return std::unexpected(manifests.error());
    }
    auto capability = parse_capability(capability_list(), web_host);
    if (!capability) {
        return std::unexpected(capability.error());
    }
    return resolve(std::move(*manifests), {*capability});
}

std::shared_ptr<const CapabilityChecker> compiled_checker(std::string_view web_host) {
    auto authority = compiled_authority(web_host);
    if (!authority) {
        // The lists are compiled in and covered by tests; a fault here is a build fault.
        webshell::panic("the compiled-in capability tables are malformed: " + authority.error().message);
    }
    return std::make_shared<const CapabilityChecker>(std::move(*authority));
}

}  // namespace tarnwick_desktop_lib::capabilities
