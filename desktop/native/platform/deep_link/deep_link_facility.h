#pragma once
// The "deep-link" facility: reads its schemes from the plugin settings, takes
// a link from the program's own arguments, answers get_current, and leaves a
// DeepLinkState in the managed state for the application's deep-link code.
#include <memory>

#include "deep_link_state.h"
#include "gtk/application.h"

namespace webshell::deep_link {

class DeepLinkFacility final : public Facility {
public:
    std::string name() const override { return "deep-link"; }
    Status initialize(ShellApp& app) override;
    bool handle_command(std::string_view command, Invoke& call) override;

private:
    std::shared_ptr<DeepLinkState> state_;
};

}  // namespace webshell::deep_link
