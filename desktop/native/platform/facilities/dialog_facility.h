#pragma once
// "plugin:dialog|open" and "plugin:dialog|save": the desktop's native file
// chooser. A picked path joins the file-system scope for the rest of the run.
#include "facilities/policy_source.h"
#include "gtk/application.h"

namespace webshell {

class DialogFacility final : public Facility {
public:
    explicit DialogFacility(PathPolicySource policy_source) : policy_source_(std::move(policy_source)) {}

    std::string name() const override { return "dialog"; }
    Status initialize(ShellApp& app) override;
    bool handle_command(std::string_view command, Invoke& call) override;

private:
    ShellApp* app_ = nullptr;
    PathPolicySource policy_source_;
    std::shared_ptr<PathAccessPolicy> policy_;
};

}  // namespace webshell
