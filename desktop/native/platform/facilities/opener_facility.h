#pragma once
// "plugin:opener|open_url" (the desktop's default program for the URL) and
// "plugin:opener|reveal_item_in_dir" (the file manager, over its D-Bus
// interface org.freedesktop.FileManager1).
#include "facilities/policy_source.h"
#include "gtk/application.h"

namespace webshell {

inline constexpr const char* kFileManagerBusName = "org.freedesktop.FileManager1";

class OpenerFacility final : public Facility {
public:
    // Revealing a file follows the file-system scope: outside it, the answer
    // is the same whether or not the path exists.
    OpenerFacility(UrlPolicySource policy_source, PathPolicySource path_policy_source)
        : policy_source_(std::move(policy_source)), path_policy_source_(std::move(path_policy_source)) {}

    std::string name() const override { return "opener"; }
    Status initialize(ShellApp& app) override;
    bool handle_command(std::string_view command, Invoke& call) override;

    // A link the user followed out of the program's pages: opened when the
    // opener's scopes admit it; the outcome is only logged.
    void open_external(std::string_view url);

private:
    UrlPolicySource policy_source_;
    PathPolicySource path_policy_source_;
    std::shared_ptr<UrlAccessPolicy> policy_;
    std::shared_ptr<PathAccessPolicy> path_policy_;
};

}  // namespace webshell
