/*
 * Builds the file-system and opener policies from granted scopes and answers whether a path or URL
 * is admitted. Path entries are turned into rules once, when the policy is built, with variables
 * looked up through standard_variables, while URL patterns are kept as text. Each admit call first
 * resolves or normalises the request, then tries the deny entries and then the allow entries, and
 * refuses what nothing admits. Paths the user picks are added later under a mutex and are
 * consulted last.
 */
#include "capabilities/scope_policies.h"

#include <glib.h>

namespace tarnwick_desktop_lib::capabilities {
namespace fs = std::filesystem;
namespace {

// The template must hold "{}", since replace throws when find returns npos. Only the first "{}" is
// filled, and one inside the value is left as it is.
std::string fill(std::string_view text_template, std::string_view value) {
    std::string text(text_template);
    text.replace(text.find("{}"), 2, value);
    return text;
}

// Entries without a text "path", and those whose pattern gives no rule, are skipped without an
// error. One list may therefore mix path and URL entries.
std::vector<PathRule> rules_of(const std::vector<ScopeEntry>& entries, const VariableResolver& variables) {
    std::vector<PathRule> rules;
    for (const auto& entry : entries) {
        if (entry.contains("path") && entry["path"].is_string()) {
            if (auto rule = resolve_path_pattern(entry["path"].get<std::string>(), variables)) {
                rules.push_back(*rule);
            }
        }
    }
    return rules;
}

std::vector<std::string> urls_of(const std::vector<ScopeEntry>& entries) {
    std::vector<std::string> patterns;
    for (const auto& entry : entries) {
        if (entry.contains("url") && entry["url"].is_string()) {
            patterns.push_back(entry["url"].get<std::string>());
        }
    }
    return patterns;
}

bool any_rule(const std::vector<PathRule>& rules, const fs::path& path) {
    for (const auto& rule : rules) {
        if (rule_matches(rule, path)) {
            return true;
        }
    }
    return false;
}

// GLib returns null for a folder that is not set up. The string belongs to GLib and must not be
// freed, so it is copied into a path.
std::optional<fs::path> special_dir(GUserDirectory which) {
    const char* dir = g_get_user_special_dir(which);
    if (dir == nullptr) {
        return std::nullopt;
    }
    return fs::path(dir);
}

// xdg-user-dirs writes the home directory itself for a folder the user turned
// off; such a setting grants nothing, or "$DESKTOP/**" would be all of HOME.
std::optional<fs::path> user_folder(GUserDirectory which, const webshell::PathResolver& paths) {
    auto dir = special_dir(which);
    if (!dir) {
        return std::nullopt;
    }
    // Drops a trailing slash, so "/home/u/" and "/home/u" compare equal.
    auto normal = [](const fs::path& path) {
        fs::path plain = path.lexically_normal();
        return plain.has_filename() || !plain.has_parent_path() ? plain : plain.parent_path();
    };
    auto is_home = [&](const fs::path& home) {
        std::error_code error;
        // The first test sees through links but fails when a path does not exist. The comparison
        // of the texts then still catches a folder written just like the home directory.
        return fs::equivalent(*dir, home, error) || normal(*dir) == normal(home);
    };
    auto home = paths.home_dir();
    // The shell's own resolver and GLib may name different home directories, so a folder equal to
    // either one is turned down.
    if ((home && is_home(*home)) || is_home(fs::path(g_get_home_dir()))) {
        return std::nullopt;
    }
    return dir;
}

// Drops the error: a directory that cannot be found is simply a variable without a value, and its
// pattern then gives no rule.
std::optional<fs::path> from(const webshell::Result<fs::path>& result) {
    return result ? std::optional<fs::path>(*result) : std::nullopt;
}

}  // namespace

// The returned function holds a reference to paths, which must outlive it. The variable is
// compared with its "$" and in upper case, the way the manifest lists write it.
VariableResolver standard_variables(const webshell::PathResolver& paths) {
    return [&paths](std::string_view variable) -> std::optional<fs::path> {
        // The user's folders go through user_folder, which leaves out a folder equal to the home
        // directory. "$HOME" below is taken directly, as there the home directory is what is asked
        // for.
        if (variable == "$DOWNLOAD") return user_folder(G_USER_DIRECTORY_DOWNLOAD, paths);
        if (variable == "$DOCUMENT") return user_folder(G_USER_DIRECTORY_DOCUMENTS, paths);
        if (variable == "$DESKTOP") return user_folder(G_USER_DIRECTORY_DESKTOP, paths);
        if (variable == "$PICTURE") return user_folder(G_USER_DIRECTORY_PICTURES, paths);
        if (variable == "$AUDIO") return user_folder(G_USER_DIRECTORY_MUSIC, paths);
        if (variable == "$VIDEO") return user_folder(G_USER_DIRECTORY_VIDEOS, paths);
        if (variable == "$PUBLIC") return user_folder(G_USER_DIRECTORY_PUBLIC_SHARE, paths);
        if (variable == "$TEMPLATE") return user_folder(G_USER_DIRECTORY_TEMPLATES, paths);
        if (variable == "$TEMP") return fs::path(g_get_tmp_dir());
        if (variable == "$HOME") return from(paths.home_dir());
        if (variable == "$APPDATA" || variable == "$APPLOCALDATA") return from(paths.app_data_dir());
        if (variable == "$APPCONFIG") return from(paths.app_config_dir());
        if (variable == "$APPCACHE") return from(paths.app_cache_dir());
        if (variable == "$APPLOG") return from(paths.app_log_dir());
        if (variable == "$RESOURCE") return from(paths.resource_dir());
        return std::nullopt;
    };
}

// The variables are used only while the rules are built and are not kept. A folder that changes
// afterwards has no effect on this policy.
FsScopePolicy::FsScopePolicy(const GrantScope& scope, const VariableResolver& variables)
    : allow_(rules_of(scope.allow, variables)), deny_(rules_of(scope.deny, variables)) {}

// Returns the resolved path, not the text asked for, and the caller should go on with that one,
// since it is what the rules were checked against. Each refusal gives the same message, so the
// page cannot tell a denied path from an unresolvable one.
webshell::Result<fs::path> FsScopePolicy::admit(std::string_view path_text) const {
    auto resolved = resolve_requested_path(path_text);
    if (!resolved) {
        return webshell::fail(webshell::path_refused_message(path_text));
    }
    // Deny rules come first, so they outrank both the allow rules and what the user picked.
    if (any_rule(deny_, *resolved)) {
        return webshell::fail(webshell::path_refused_message(path_text));
    }
    if (any_rule(allow_, *resolved)) {
        return *resolved;
    }
    // Only the picked list changes after construction, so the lock is taken no earlier than this.
    std::lock_guard<std::mutex> lock(picked_mutex_);
    if (any_rule(picked_, *resolved)) {
        return *resolved;
    }
    return webshell::fail(webshell::path_refused_message(path_text));
}

// A picked directory opens everything below it, a picked file just itself. A path that cannot be
// resolved is dropped without a report.
void FsScopePolicy::add_picked(const fs::path& path, bool directory) {
    // Resolved before the lock is taken, so that slow file-system work does not hold up other
    // threads in admit.
    auto resolved = resolve_requested_path(path.string());
    if (!resolved) {
        return;
    }
    std::lock_guard<std::mutex> lock(picked_mutex_);
    picked_.push_back(PathRule{*resolved, directory ? PathRule::Depth::Recursive : PathRule::Depth::Exact});
}

// The scopes are merged into two flat lists, so a deny entry of one scope also blocks what another
// scope allows.
OpenerScopePolicy::OpenerScopePolicy(const std::vector<GrantScope>& scopes) {
    for (const auto& scope : scopes) {
        auto allow = urls_of(scope.allow);
        auto deny = urls_of(scope.deny);
        allow_.insert(allow_.end(), allow.begin(), allow.end());
        deny_.insert(deny_.end(), deny.begin(), deny.end());
    }
}

// Returns the normalised URL, the very text that was matched, while the refusal quotes the URL as
// it was given.
webshell::Result<std::string> OpenerScopePolicy::admit(std::string_view url) const {
    auto normal = normalize_url(url);
    if (!normal) {
        return webshell::fail(fill(kUrlRefusedTemplate, url));
    }
    for (const auto& pattern : deny_) {
        if (url_pattern_matches(pattern, *normal)) {
            return webshell::fail(fill(kUrlRefusedTemplate, url));
        }
    }
    for (const auto& pattern : allow_) {
        if (url_pattern_matches(pattern, *normal)) {
            return *normal;
        }
    }
    return webshell::fail(fill(kUrlRefusedTemplate, url));
}

// Without a global scope for "fs", a default GrantScope is used. The temporary resolver lives only
// until the constructor is done, so the policy keeps no reference to paths.
std::shared_ptr<FsScopePolicy> fs_policy(const CapabilityChecker& checker, const webshell::PathResolver& paths) {
    GrantScope scope = checker.global_scope("fs").value_or(GrantScope{});
    return std::make_shared<FsScopePolicy>(scope, standard_variables(paths));
}

std::shared_ptr<OpenerScopePolicy> opener_policy(const CapabilityChecker& checker) {
    // The page of window "main" is served by both grants of open_url, so it
    // gets command scope 1 and the opener's global scope.
    CommandScopes scopes = checker.scopes(CallingPage{.window_label = "main", .webview_label = "main", .local = true},
                                          "plugin:opener|open_url");
    // The global scope is optional, and when present it is simply one more scope in the list.
    std::vector<GrantScope> all = scopes.command;
    if (scopes.global) {
        all.push_back(*scopes.global);
    }
    return std::make_shared<OpenerScopePolicy>(all);
}

}  // namespace tarnwick_desktop_lib::capabilities
