/*
 * Sorts addresses into load, open outside or refuse, by prefix alone and without any state.
 */
#include "bridge/navigation_policy.h"

namespace webshell::bridge {

bool is_own_page(std::string_view uri) { return uri.starts_with(kOwnPagesPrefix); }

bool is_report_app_page(std::string_view uri) { return uri.starts_with(kReportAppPagesPrefix); }

NavigationVerdict navigation_verdict(std::string_view uri, bool user_link_click) {
    if (is_own_page(uri) || is_report_app_page(uri)) {
        return NavigationVerdict::Allow;
    }
    if (user_link_click) {
        return NavigationVerdict::OpenExternally;
    }
    return NavigationVerdict::Allow;
}

NavigationVerdict new_window_verdict(std::string_view uri) {
    // The program's own addresses are refused rather than handed to the desktop; every other
    // address goes there.
    return is_own_page(uri) || is_report_app_page(uri) ? NavigationVerdict::Block : NavigationVerdict::OpenExternally;
}

NavigationVerdict main_document_verdict(std::string_view uri) {
    return is_own_page(uri) ? NavigationVerdict::Allow : NavigationVerdict::Block;
}

}  // namespace webshell::bridge
