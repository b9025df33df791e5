#pragma once
// The command bridge of one window: its web view with the page script, the
// script-message channel with replies, the caller check, the navigation
// policy and the event delivery.
#include <webkit2/webkit2.h>

#include <string>

namespace webshell {
class ShellApp;
}

namespace webshell::bridge {

inline constexpr const char* kMessageChannel = "tarnwick";

// Creates the window's web view with the bridge attached; the bridge lives as
// long as the view.
WebKitWebView* create_bridged_web_view(ShellApp& app, const std::string& window_label);

}  // namespace webshell::bridge
