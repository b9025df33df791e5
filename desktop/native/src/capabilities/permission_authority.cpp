/*
 * Decides whether a page may call a command and which scopes the call gets, from tables that stay
 * unchanged once the checker is built. A command key leads to a list of grants, which are filtered
 * by page origin and by matching window or webview labels against glob patterns. Denials are
 * looked at before grants, and what neither covers depends on the kind of command and page.
 * Fetching scopes does not repeat that decision, so callers must ask for admission first.
 */
#include "capabilities/permission_authority.h"

namespace tarnwick_desktop_lib::capabilities {
namespace {

bool page_matches(const PageOrigin& origin, const CallingPage& page) {
    // Remote grants would need the page's address; this program has none, so
    // a remote grant never serves a call.
    return origin.local && page.local;
}

// An empty list matches no label, so a grant without any patterns serves nobody.
bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
    for (const auto& pattern : patterns) {
        if (glob_matches(pattern, label)) {
            return true;
        }
    }
    return false;
}

// The origin must match, and then either label is enough: a matching window label serves each
// webview in that window.
bool grant_serves(const ResolvedGrant& grant, const CallingPage& page) {
    if (!page_matches(grant.page_origin, page)) {
        return false;
    }
    return any_matches(grant.webview_patterns, page.webview_label) ||
           any_matches(grant.window_patterns, page.window_label);
}

}  // namespace

// Remembers only the latest star and, on a mismatch, lets it take one more character. For "a*c"
// against "abcc" the star first takes "b", then "bc" once the first "c" leaves text over, and the
// last "c" completes the match.
bool glob_matches(std::string_view pattern, std::string_view text) {
    size_t p = 0;
    size_t t = 0;
    size_t star = std::string_view::npos;
    size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Stars left over at the end match nothing, so "main*" accepts "main".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// The pointers lead into authority_, so they are valid only as long as the checker lives.
std::vector<const ResolvedGrant*> CapabilityChecker::serving_grants(const CallingPage& page,
                                                                    std::string_view key) const {
    std::vector<const ResolvedGrant*> serving;
    auto found = authority_.resolved_grants.find(std::string(key));
    if (found == authority_.resolved_grants.end()) {
        return serving;
    }
    for (const auto& grant : found->second) {
        if (grant_serves(grant, page)) {
            serving.push_back(&grant);
        }
    }
    return serving;
}

bool CapabilityChecker::admits(const CallingPage& page, std::string_view key) const {
    // A denial looks at the page's origin only, not at its labels, and it wins over any grant for
    // the same key.
    if (auto denied = authority_.denied_grants.find(std::string(key)); denied != authority_.denied_grants.end()) {
        for (const auto& grant : denied->second) {
            if (page_matches(grant.page_origin, page)) {
                return false;
            }
        }
    }
    if (!serving_grants(page, key).empty()) {
        return true;
    }
    // No grant: facility commands, and everything from a page that is not
    // ours, are refused; the program's own commands pass unless it checks them.
    bool facility_command = key.starts_with("plugin:");
    // With checks_app_commands off and no grant, a local page may call "get_port" but not
    // "plugin:fs|read", and a remote page may call neither.
    return !(facility_command || authority_.checks_app_commands || !page.local);
}

// The one label stands for window and webview alike, so a grant matching by either kind of pattern
// applies.
bool CapabilityChecker::allows(std::string_view window_label, std::string_view facility_command) const {
    return admits(CallingPage{.window_label = window_label, .webview_label = window_label, .local = true},
                  facility_command);
}

// Grants without a scope id add nothing to the command list, so an empty list does not mean the
// call was refused.
CommandScopes CapabilityChecker::scopes(const CallingPage& page, std::string_view key) const {
    CommandScopes result;
    for (const ResolvedGrant* grant : serving_grants(page, key)) {
        if (grant->command_scope_id) {
            if (auto scope = authority_.command_scopes.find(*grant->command_scope_id);
                scope != authority_.command_scopes.end()) {
                result.command.push_back(scope->second);
            }
        }
    }
    // "plugin:{facility}|{command}": the facility part names the global scope.
    if (key.starts_with("plugin:")) {
        // Seven is the length of "plugin:". The key "plugin:fs|read" leaves "fs|read", and the
        // part before the bar, "fs", is looked up.
        std::string_view rest = key.substr(7);
        result.global = global_scope(rest.substr(0, rest.find('|')));
    }
    return result;
}

// Returns a copy. Nothing means that no scope was recorded for the name, which differs from a
// recorded scope with empty lists.
std::optional<GrantScope> CapabilityChecker::global_scope(std::string_view facility) const {
    auto found = authority_.global_scopes.find(std::string(facility));
    if (found == authority_.global_scopes.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace tarnwick_desktop_lib::capabilities
