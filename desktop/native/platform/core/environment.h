#pragma once
// A snapshot of environment variables. Code that needs the environment takes
// one of these instead of calling getenv, so tests can hand in their own and
// nothing ever calls setenv while threads run.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace webshell {

class Environment {
public:
    Environment() = default;
    explicit Environment(std::map<std::string, std::string> vars) : vars_(std::move(vars)) {}

    static Environment from_process();

    std::optional<std::string> get(const std::string& name) const;
    // Present and non-empty.
    std::optional<std::string> get_non_empty(const std::string& name) const;
    Environment with(const std::string& name, const std::string& value) const;
    Environment without(const std::string& name) const;
    // "NAME=value" strings for execve.
    std::vector<std::string> to_envp() const;
    const std::map<std::string, std::string>& vars() const { return vars_; }

private:
    std::map<std::string, std::string> vars_;
};

}  // namespace webshell
