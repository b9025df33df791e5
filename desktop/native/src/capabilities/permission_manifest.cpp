/*
 * Turns the word lists of the compiled manifests into a map of permission manifests.
 * read_list_lines splits the text into lines of words, and parse_manifests reads them in order. A
 * "manifest" line picks the manifest that the lines after it add to, so the order of lines
 * matters. Helpers build the allow and deny pair of a command, the scopes and sets of a directory
 * word, and free-form permissions. The first bad line ends the parse with an error, and no partial
 * map is returned.
 */
#include "capabilities/permission_manifest.h"

#include <sstream>

#include "capabilities/capability_data.h"
#include "capabilities/list_reader.h"

namespace tarnwick_desktop_lib::capabilities {
namespace {

// Two commands that differ only in "_" and "-" give the same text, so on a "commands" line the
// later one would replace the earlier.
std::string dashed(std::string_view command) {
    std::string text(command);
    for (char& c : text) {
        if (c == '_') {
            c = '-';
        }
    }
    return text;
}

// Both scope lists stay unset, which is not the same as an empty list: the optional members and
// the defaulted comparison tell the two apart.
PermissionDefinition definition_of(std::string id, std::vector<std::string> allow, std::vector<std::string> deny) {
    PermissionDefinition definition;
    definition.identifier = std::move(id);
    definition.commands_allow = std::move(allow);
    definition.commands_deny = std::move(deny);
    return definition;
}

// Changes ASCII letters only and ignores the locale, so a variable name comes out the same on
// every system.
std::string upper(std::string_view word) {
    std::string text(word);
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::vector<ScopeEntry> path_entries(const std::vector<std::string>& variables, std::string_view suffix,
                                     bool with_bare) {
    std::vector<ScopeEntry> entries;
    for (const auto& variable : variables) {
        if (with_bare) {
            entries.push_back(ScopeEntry{{"path", variable}});
        }
        // An empty suffix would only repeat the bare entry, so it adds nothing.
        if (!suffix.empty()) {
            entries.push_back(ScopeEntry{{"path", variable + std::string(suffix)}});
        }
    }
    return entries;
}

// For the word "download" this writes the permissions "scope-download", "scope-download-index" and
// "scope-download-recursive", then sets such as "allow-download-read", which joins "read-all" with
// "scope-download". The names "read-meta", "read-all" and "write-all" are written as plain text
// and not looked up here.
void add_directory_word(PermissionManifest& manifest, const std::string& word,
                        const std::vector<std::string>& variables) {
    const std::string scope = "scope-" + word;
    auto add_scope = [&](const std::string& id, std::vector<ScopeEntry> entries) {
        manifest.permissions[id] = PermissionDefinition{.identifier = id,
                                                        .commands_allow = {},
                                                        .commands_deny = {},
                                                        .scope_allow = std::move(entries),
                                                        .scope_deny = std::nullopt};
    };
    // The plain scope covers the directory and its direct children, "-index" the directory alone,
    // and "-recursive" everything below it. The bare entry is part of all three.
    add_scope(scope, path_entries(variables, "/*", true));
    add_scope(scope + "-index", path_entries(variables, "", true));
    add_scope(scope + "-recursive", path_entries(variables, "/**", true));

    auto add_set = [&](const std::string& id, const std::string& first, const std::string& second) {
        manifest.permission_sets[id] = PermissionSet{.identifier = id, .description = "", .members = {first, second}};
    };
    const std::string prefix = "allow-" + word;
    add_set(prefix + "-meta", "read-meta", scope + "-index");
    add_set(prefix + "-meta-recursive", "read-meta", scope + "-recursive");
    add_set(prefix + "-read", "read-all", scope);
    add_set(prefix + "-read-recursive", "read-all", scope + "-recursive");
    add_set(prefix + "-write", "write-all", scope);
    add_set(prefix + "-write-recursive", "write-all", scope + "-recursive");
}

// "permission ID [allow: a b] [deny: c] [url: x] [path: y]"
webshell::Result<PermissionDefinition> parse_permission(const std::vector<std::string>& words) {
    if (words.size() < 2) {
        return webshell::fail("a permission line needs an identifier");
    }
    // The identifier is words[1], because words[0] is still the keyword of the line.
    PermissionDefinition definition = definition_of(words[1], {}, {});
    std::string section;
    for (size_t i = 2; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A word that ends in ":" is always read as a section name, so no value may end in one.
        if (!word.empty() && word.back() == ':') {
            section = word.substr(0, word.size() - 1);
            if (section == "url" || section == "path") {
                // Creates the list before any value arrives, since the push below goes through the
                // optional without a test. A "url:" with nothing after it therefore leaves an
                // empty list, not an unset one.
                definition.scope_allow.emplace();
            }
            continue;
        }
        if (section == "allow") {
            definition.commands_allow.push_back(word);
        } else if (section == "deny") {
            definition.commands_deny.push_back(word);
        } else if (section == "url" || section == "path") {
            definition.scope_allow->push_back(ScopeEntry{{section, word}});
        } else {
            // Reached by a word that comes before any section, and by a word under a section name
            // not handled above.
            return webshell::fail("unexpected word \"" + word + "\" in permission " + definition.identifier);
        }
    }
    return definition;
}

}  // namespace

std::string allow_identifier(std::string_view command) { return "allow-" + dashed(command); }
std::string deny_identifier(std::string_view command) { return "deny-" + dashed(command); }

// Each line is handled by its first word, and an unknown word is an error, so a misspelt keyword
// cannot pass unnoticed.
webshell::Result<ManifestMap> parse_manifests(std::string_view lists) {
    ManifestMap manifests;
    PermissionManifest* current = nullptr;
    std::string current_key;
    for (const auto& words : read_list_lines(lists)) {
        // Relies on read_list_lines giving no line without words.
        const std::string& keyword = words[0];
        if (keyword == "manifest") {
            if (words.size() != 2) {
                return webshell::fail("a manifest line names one manifest");
            }
            current_key = words[1];
            // A std::map does not move its elements when it grows, so this pointer stays valid
            // while other manifests are added. Naming a manifest a second time goes on with the
            // same entry, but the next statement empties its default set.
            current = &manifests[current_key];
            current->default_set = PermissionSet{.identifier = "default", .description = "", .members = {}};
            continue;
        }
        if (current == nullptr) {
            return webshell::fail("\"" + keyword + "\" before the first manifest line");
        }
        if (keyword == "commands") {
            for (size_t i = 1; i < words.size(); ++i) {
                const std::string& command = words[i];
                std::string allow = allow_identifier(command);
                std::string deny = deny_identifier(command);
                // Assignment replaces a permission that already has this identifier, so among
                // lines that define the same one the last wins.
                current->permissions[allow] = definition_of(allow, {command}, {});
                current->permissions[deny] = definition_of(deny, {}, {command});
            }
        } else if (keyword == "extend") {
            // The permission must be defined further up in the same manifest. The test comes
            // before the lookup by [], which would otherwise create an empty permission for an
            // unknown name.
            if (words.size() < 3 || !current->permissions.contains(words[1])) {
                return webshell::fail("\"extend\" needs a known permission and commands in " + current_key);
            }
            auto& allowed = current->permissions[words[1]].commands_allow;
            allowed.insert(allowed.end(), words.begin() + 2, words.end());
        } else if (keyword == "permission") {
            auto definition = parse_permission(words);
            if (!definition) {
                return std::unexpected(definition.error());
            }
            current->permissions[definition->identifier] = std::move(*definition);
        } else if (keyword == "directories") {
            for (size_t i = 1; i < words.size(); ++i) {
                const std::string& spec = words[i];
                // "download" has no "=", so the word itself gives "$DOWNLOAD".
                // "data=APPDATA,APPLOCALDATA" gives the word "data" with "$APPDATA" and
                // "$APPLOCALDATA". Names after the "=" keep their case.
                auto equals = spec.find('=');
                // With no "=" found, the length is npos and substr takes the whole text.
                std::string word = spec.substr(0, equals);
                std::vector<std::string> variables;
                if (equals == std::string::npos) {
                    variables.push_back("$" + upper(word));
                } else {
                    std::stringstream names(spec.substr(equals + 1));
                    for (std::string name; std::getline(names, name, ',');) {
                        variables.push_back("$" + name);
                    }
                }
                add_directory_word(*current, word, variables);
            }
        } else if (keyword == "set") {
            if (words.size() < 2) {
                return webshell::fail("a set line needs an identifier");
            }
            // A set line with only an identifier gives an empty set. Members are stored as written
            // and not checked against the permissions.
            current->permission_sets[words[1]] = PermissionSet{
                .identifier = words[1], .description = "", .members = {words.begin() + 2, words.end()}};
        } else if (keyword == "default") {
            // Replaces the whole list, so a second "default" line in one manifest does not add to
            // the first.
            current->default_set.members.assign(words.begin() + 1, words.end());
        } else {
            return webshell::fail("unknown line \"" + keyword + "\" in " + current_key);
        }
    }
    return manifests;
}

// Parses the lists anew on each call and passes on the parse error, if there is one.
webshell::Result<ManifestMap> compiled_manifests() { return parse_manifests(manifest_lists()); }

}  // namespace tarnwick_desktop_lib::capabilities
