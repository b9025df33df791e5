#pragma once
// Where the main window's page may go. It never leaves the program's own
// pages; links the user follows to the outside open in the desktop's browser.
#include <string_view>

namespace webshell::bridge {

inline constexpr std::string_view kOwnPagesPrefix = "app://localhost/";
// The report application: shown in frames of our pages, never as the main
// document, and never given the bridge.
inline constexpr std::string_view kReportAppPagesPrefix = "app://reports/";

bool is_own_page(std::string_view uri);
bool is_report_app_page(std::string_view uri);

enum class NavigationVerdict {
    Allow,            // load it
    OpenExternally,   // refuse here, hand it to the desktop
    Block             // refuse
};

// A navigation in some frame (the engine does not tell which). Our pages load;
// a link the user follows elsewhere opens outside; frame loads are left to
// the content security policy, and the main frame is held back later by
// main_document_verdict.
NavigationVerdict navigation_verdict(std::string_view uri, bool user_link_click);

// A new window (target=_blank, window.open): never inside the program.
NavigationVerdict new_window_verdict(std::string_view uri);

// The main frame's document is about to be replaced by uri.
NavigationVerdict main_document_verdict(std::string_view uri);

}  // namespace webshell::bridge
