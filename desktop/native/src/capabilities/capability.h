#pragma once
// A capability: which permissions the pages of some windows hold, and its
// resolution into the grant tables.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "capabilities/permission_authority.h"

namespace tarnwick_desktop_lib::capabilities {

struct CapabilityPermission {
    std::string manifest;    // "core:window"
    std::string identifier;  // "allow-close", "default"
    std::vector<ScopeEntry> scope_allow;
};

struct Capability {
    std::string identifier;
    std::vector<std::string> windows;
    bool local = true;
    std::vector<CapabilityPermission> permissions;
};

// Reads the list format of capabilities/default.capability; "${WEB_HOST}" becomes web_host.
webshell::Result<Capability> parse_capability(std::string_view text, std::string_view web_host);

// The facility part of a command key: the manifest key without "core:".
std::string facility_part(std::string_view manifest_key);

webshell::Result<PermissionAuthority> resolve(ManifestMap manifests, const std::vector<Capability>& capabilities);

// The compiled-in tables for a build whose product web domain is web_host.
webshell::Result<PermissionAuthority> compiled_authority(std::string_view web_host);
std::shared_ptr<const CapabilityChecker> compiled_checker(std::string_view web_host);

}  // namespace tarnwick_desktop_lib::capabilities
