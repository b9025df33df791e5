#include "deep_link_facility.h"

#include "link_rules.h"

namespace webshell::deep_link {

Status DeepLinkFacility::initialize(ShellApp& app) {
    state_ = std::make_shared<DeepLinkState>(configured_schemes(app.context().config));
    app.state().manage<DeepLinkState>(state_);
    if (state_->accept_launch_args(app.launch_args())) {
        // A restart (data reset, update) must not hand the old process's
        // link, and its one-time code, to the new one.
        app.set_restart_args({app.launch_args().front()});
    }
    return ok();
}

bool DeepLinkFacility::handle_command(std::string_view command, Invoke& call) {
    if (command != "get_current") {
        return false;
    }
    call.responder.resolve(state_->current_reply());
    return true;
}

}  // namespace webshell::deep_link
