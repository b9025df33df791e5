#pragma once
// The permission vocabulary of one facility: an allow and a deny permission per
// command, scope permissions, sets of permissions and the default set.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/events.h"

namespace tarnwick_desktop_lib::capabilities {

// One scope value: {"url": pattern} or {"path": pattern}.
using ScopeEntry = webshell::Json;

struct PermissionDefinition {
    std::string identifier;
    std::vector<std::string> commands_allow;
    std::vector<std::string> commands_deny;
    std::optional<std::vector<ScopeEntry>> scope_allow;
    std::optional<std::vector<ScopeEntry>> scope_deny;
    friend bool operator==(const PermissionDefinition&, const PermissionDefinition&) = default;
};

struct PermissionSet {
    std::string identifier;
    std::string description;
    // Bare identifiers of this manifest, or "{manifest}:{set}" of another.
    std::vector<std::string> members;
    friend bool operator==(const PermissionSet&, const PermissionSet&) = default;
};

struct PermissionManifest {
    PermissionSet default_set;
    std::map<std::string, PermissionDefinition> permissions;
    std::map<std::string, PermissionSet> permission_sets;
    std::optional<webshell::Json> global_scope_schema;
};

using ManifestMap = std::map<std::string, PermissionManifest>;

// "allow-" / "deny-" + the command with every "_" written as "-".
std::string allow_identifier(std::string_view command);
std::string deny_identifier(std::string_view command);

// Expands the compact lists (see capabilities/manifests.txt) into manifests.
webshell::Result<ManifestMap> parse_manifests(std::string_view lists);

// The seventeen manifests compiled into the program.
webshell::Result<ManifestMap> compiled_manifests();

}  // namespace tarnwick_desktop_lib::capabilities
