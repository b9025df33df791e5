#pragma once
// The file-system and opener scopes of the capability tables, as the page
// facilities enforce them.
#include <memory>
#include <mutex>
#include <vector>

#include "capabilities/permission_authority.h"
#include "capabilities/scope_match.h"
#include "core/paths.h"
#include "facilities/access_policy.h"

namespace tarnwick_desktop_lib::capabilities {

inline constexpr const char* kUrlRefusedTemplate = "The URL {} is not allowed to be opened";

// $DOWNLOAD, $DOCUMENT, $DESKTOP, $TEMP, $HOME, $APPDATA, ... for this user.
VariableResolver standard_variables(const webshell::PathResolver& paths);

class FsScopePolicy final : public webshell::PathAccessPolicy {
public:
    FsScopePolicy(const GrantScope& scope, const VariableResolver& variables);

    webshell::Result<std::filesystem::path> admit(std::string_view path_text) const override;
    void add_picked(const std::filesystem::path& path, bool directory) override;

private:
    std::vector<PathRule> allow_;
    std::vector<PathRule> deny_;
    mutable std::mutex picked_mutex_;
    std::vector<PathRule> picked_;
};

class OpenerScopePolicy final : public webshell::UrlAccessPolicy {
public:
    // Every allow entry of every scope admits; any deny entry refuses.
    explicit OpenerScopePolicy(const std::vector<GrantScope>& scopes);

    webshell::Result<std::string> admit(std::string_view url) const override;

private:
    std::vector<std::string> allow_;
    std::vector<std::string> deny_;
};

// The scope policies of the compiled tables for the shell's facilities.
std::shared_ptr<FsScopePolicy> fs_policy(const CapabilityChecker& checker, const webshell::PathResolver& paths);
std::shared_ptr<OpenerScopePolicy> opener_policy(const CapabilityChecker& checker);

}  // namespace tarnwick_desktop_lib::capabilities
