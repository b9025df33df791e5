#pragma once
// The resolved tables the shell checks every facility call against.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capabilities/permission_manifest.h"
#include "core/context.h"

namespace tarnwick_desktop_lib::capabilities {

// Which pages a grant serves: the program's own pages, or remote pages matching a URL pattern.
struct PageOrigin {
    bool local = true;
    std::string remote_pattern;
    friend bool operator==(const PageOrigin&, const PageOrigin&) = default;
};

struct ResolvedGrant {
    PageOrigin page_origin;
    std::vector<std::string> window_patterns;
    std::vector<std::string> webview_patterns;
    std::optional<uint64_t> command_scope_id;
    friend bool operator==(const ResolvedGrant&, const ResolvedGrant&) = default;
};

struct GrantScope {
    std::vector<ScopeEntry> allow;
    std::vector<ScopeEntry> deny;
    friend bool operator==(const GrantScope&, const GrantScope&) = default;
};

struct PermissionAuthority {
    ManifestMap permission_manifests;
    std::map<std::string, std::vector<ResolvedGrant>> resolved_grants;
    std::map<std::string, std::vector<ResolvedGrant>> denied_grants;
    std::map<uint64_t, GrantScope> command_scopes;
    std::map<std::string, GrantScope> global_scopes;
    bool checks_app_commands = false;
};

// "*" any run of characters, "?" one character; the whole label must match.
bool glob_matches(std::string_view pattern, std::string_view text);

// The calling page as the shell knows it.
struct CallingPage {
    std::string_view window_label;
    std::string_view webview_label;
    bool local = true;
};

// The scopes an admitted facility command receives.
struct CommandScopes {
    std::vector<GrantScope> command;
    std::optional<GrantScope> global;
};

// The shell's checker over the authority. Lookups compare keys byte for byte.
class CapabilityChecker final : public webshell::PermissionChecker {
public:
    explicit CapabilityChecker(PermissionAuthority authority) : authority_(std::move(authority)) {}

    // The program's own local pages in a window labelled window_label.
    bool allows(std::string_view window_label, std::string_view facility_command) const override;
    bool admits(const CallingPage& page, std::string_view key) const;
    // The scopes of every grant serving the call, then the facility's global scope.
    CommandScopes scopes(const CallingPage& page, std::string_view key) const;
    // A facility's global scope ("fs", "opener"), if any.
    std::optional<GrantScope> global_scope(std::string_view facility) const;

    const PermissionAuthority& authority() const { return authority_; }

private:
    std::vector<const ResolvedGrant*> serving_grants(const CallingPage& page, std::string_view key) const;

    PermissionAuthority authority_;
};

}  // namespace tarnwick_desktop_lib::capabilities
