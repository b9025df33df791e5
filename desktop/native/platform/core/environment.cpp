/*
 * Copies the process environment into a sorted map and works on that copy from then on. with and
 * without leave their object untouched and return a changed copy, which to_envp can turn into
 * strings for a child.
 */
#include "environment.h"

#include <unistd.h>

namespace webshell {

Environment Environment::from_process() {
    std::map<std::string, std::string> vars;
    // environ itself can be null, for instance after clearenv.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string text(*entry);
        // The split is at the first equals sign, so "A=b=c" gives A the value "b=c"; of duplicate
        // names the first is kept.
        auto equals = text.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        vars.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return Environment(std::move(vars));
}

std::optional<std::string> Environment::get(const std::string& name) const {
    auto found = vars_.find(name);
    if (found == vars_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::string> Environment::get_non_empty(const std::string& name) const {
    auto value = get(name);
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return value;
}

Environment Environment::with(const std::string& name, const std::string& value) const {
    Environment copy = *this;
    copy.vars_.insert_or_assign(name, value);
    return copy;
}

Environment Environment::without(const std::string& name) const {
    Environment copy = *this;
    copy.vars_.erase(name);
    return copy;
}

std::vector<std::string> Environment::to_envp() const {
    std::vector<std::string> result;
    result.reserve(vars_.size());
    for (const auto& [name, value] : vars_) {
        // The strings belong to the returned vector, which must outlive any pointer array built
        // from it.
        result.push_back(name + "=" + value);
    }
    return result;
}

}  // namespace webshell
