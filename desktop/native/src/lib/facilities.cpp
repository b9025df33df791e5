#include "lib/facilities.h"

#include "deep_link/deep_link_facility.h"

// Each facility is registered by the group of the module that provides it, in
// the order the shell initialises them: shell, dialog, fs, opener, deep-link,
// updater.
namespace tarnwick_desktop_lib {

namespace {

// --- shell (process spawning for the backend)
void register_shell_facility(webshell::AppBuilder&) {}

// --- dialog, fs, opener (page facilities)
void register_page_facilities(webshell::AppBuilder&) {}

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
