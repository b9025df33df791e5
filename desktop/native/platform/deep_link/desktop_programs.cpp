/*
 * Finds a helper program, starts it with a given environment and waits until it ends. The search
 * is done here because posix_spawnp would look in the parent's PATH, not in the one meant for the
 * child.
 */
#include "desktop_programs.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

namespace webshell::deep_link {

namespace {
// execvp's default search path when PATH is unset.
constexpr const char* kDefaultPath = "/bin:/usr/bin";

std::optional<std::string> find_program(const std::string& name, const Environment& env) {
    if (name.find('/') != std::string::npos) {
        return name;
    }
    std::string search = env.get("PATH").value_or(kDefaultPath);
    size_t start = 0;
    // The "<=" lets an empty last element be tried too; after the last element start is size + 1
    // and the loop ends.
    while (start <= search.size()) {
        size_t end = search.find(':', start);
        if (end == std::string::npos) {
            end = search.size();
        }
        // An empty element means the current directory: "/bin::/usr/bin" tries /bin, then ".",
        // then /usr/bin.
        std::string candidate = end > start ? search.substr(start, end - start) : std::string(".");
        candidate.append("/").append(name);
        // Directories pass the X_OK test when they may be searched, so they are ruled out
        // separately.
        if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}
}  // namespace

Status run_desktop_program(const std::vector<std::string>& argv, const Environment& env) {
    if (argv.empty()) {
        return fail("no program to run");
    }
    auto program = find_program(argv[0], env);
    if (!program) {
        return fail("could not run " + argv[0] + ": not found on PATH");
    }
    // posix_spawn takes pointers to mutable characters, hence the copy. The strings must stay
    // alive and unchanged until the call returns, as child_argv points into them; the same holds
    // for variables below.
    std::vector<std::string> arguments = argv;
    std::vector<char*> child_argv;
    for (auto& argument : arguments) {
        child_argv.push_back(argument.data());
    }
    child_argv.push_back(nullptr);
    std::vector<std::string> variables = env.to_envp();
    std::vector<char*> child_env;
    for (auto& variable : variables) {
        child_env.push_back(variable.data());
    }
    child_env.push_back(nullptr);

    pid_t pid = 0;
    int error = ::posix_spawn(&pid, program->c_str(), nullptr, nullptr, child_argv.data(), child_env.data());
    if (error != 0) {
        return fail("could not run " + argv[0] + ": " + std::strerror(error));
    }
    int status = 0;
    // Waiting also reaps the child, so no zombie remains; a wait interrupted by a signal is
    // repeated.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            // Reaped elsewhere; it was started, which is all that counts.
            break;
        }
    }
    return ok();
}

}  // namespace webshell::deep_link
