#include "lib/facilities.h"

#include "capabilities/scope_policies.h"
#include "deep_link/deep_link_facility.h"
#include "facilities/dialog_facility.h"
#include "facilities/fs_facility.h"
#include "facilities/opener_facility.h"

// Each facility is registered by the group of the module that provides it, in
// the order the shell initialises them: shell, dialog, fs, opener, deep-link,
// updater.
namespace tarnwick_desktop_lib {

namespace {

// --- shell (process spawning for the backend)
void register_shell_facility(webshell::AppBuilder&) {}

// --- dialog, fs, opener (page facilities)
const capabilities::CapabilityChecker* capability_checker(webshell::ShellApp& app) {
    return dynamic_cast<const capabilities::CapabilityChecker*>(app.context().permissions.get());
}

void register_page_facilities(webshell::AppBuilder& builder) {
    // One file-system scope for the run: the dialog widens what fs may touch.
    auto fs_scope = std::make_shared<std::shared_ptr<capabilities::FsScopePolicy>>();
    webshell::PathPolicySource path_policy = [fs_scope](webshell::ShellApp& app)
        -> std::shared_ptr<webshell::PathAccessPolicy> {
        if (!*fs_scope) {
            const auto* checker = capability_checker(app);
            *fs_scope = checker != nullptr ? capabilities::fs_policy(*checker, app.paths())
                                           : std::make_shared<capabilities::FsScopePolicy>(
                                                 capabilities::GrantScope{}, capabilities::VariableResolver{});
        }
        return *fs_scope;
    };
    webshell::UrlPolicySource url_policy = [](webshell::ShellApp& app) -> std::shared_ptr<webshell::UrlAccessPolicy> {
        const auto* checker = capability_checker(app);
        return checker != nullptr ? capabilities::opener_policy(*checker)
                                  : std::make_shared<capabilities::OpenerScopePolicy>(
                                        std::vector<capabilities::GrantScope>{});
    };
    builder.facility(std::make_shared<webshell::DialogFacility>(path_policy))
        .facility(std::make_shared<webshell::FsFacility>(path_policy))
        .facility(std::make_shared<webshell::OpenerFacility>(url_policy, path_policy));
}

// --- deep-link
void register_deep_link_facility(webshell::AppBuilder& builder) {
    builder.facility(std::make_shared<webshell::deep_link::DeepLinkFacility>());
}

// --- updater
void register_updater_facility(webshell::AppBuilder&) {}

}  // namespace

void register_facilities(webshell::AppBuilder& builder) {
    register_shell_facility(builder);
    register_page_facilities(builder);
    register_deep_link_facility(builder);
    register_updater_facility(builder);
}

}  // namespace tarnwick_desktop_lib
