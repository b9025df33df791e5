#pragma once
// "plugin:fs|read_text_file" and "plugin:fs|write_text_file", within the
// file-system scope (the capability tables' directories and the paths the
// user picked in a dialog). The file work runs off the main thread.
#include "facilities/policy_source.h"
#include "gtk/application.h"

namespace webshell {

class FsFacility final : public Facility {
public:
    explicit FsFacility(PathPolicySource policy_source) : policy_source_(std::move(policy_source)) {}

    std::string name() const override { return "fs"; }
    Status initialize(ShellApp& app) override;
    bool handle_command(std::string_view command, Invoke& call) override;

private:
    PathPolicySource policy_source_;
    std::shared_ptr<PathAccessPolicy> policy_;
};

// The file work itself, usable without a display.
Result<std::string> read_text_file(const std::filesystem::path& path, std::string_view shown);
Status write_text_file(const std::filesystem::path& path, std::string_view contents, std::string_view shown);

}  // namespace webshell
