/*
 * Starts a child process with posix_spawn and waits until it has ended, either collecting its
 * standard output or leaving it on ours. Both public runners go through one routine, which looks
 * the program up, builds the C argument and environment arrays, spawns, drains the pipe if there
 * is one, and then reaps the child. A program that cannot be found or started is an error result;
 * one that ran is a success whatever its exit code, so callers must look at the code themselves.
 */
#include "apt_update/system_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace tarnwick_desktop_lib::apt_update {

namespace {

std::string os_error(int error) {
    return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

// Builds the null-terminated pointer array that posix_spawn expects. The pointers lead into
// storage, so the object must stay alive through the spawn, and a copy would still point into the
// original's strings.
struct CArgs {
    std::vector<std::string> storage;
    std::vector<char*> pointers;
    explicit CArgs(std::vector<std::string> strings) : storage(std::move(strings)) {
        // The pointers are taken only once storage has its final size, because growing the vector
        // could move the strings.
        for (auto& text : storage) {
            pointers.push_back(text.data());
        }
        pointers.push_back(nullptr);
    }
};

ProgramExit wait_for(pid_t pid) {
    int status = 0;
    // A signal handled by this process can interrupt the wait, which is then simply repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ProgramExit exit;
    if (WIFEXITED(status)) {
        exit.code = WEXITSTATUS(status);
    }
    return exit;
}

webshell::Result<ProgramExit> run(const std::string& name, const std::vector<std::string>& args,
                                  const webshell::Environment& env, bool capture) {
    auto program = find_program(name, env);
    if (!program) {
        return webshell::fail(os_error(ENOENT));
    }
    std::vector<std::string> argv = {name};
    argv.insert(argv.end(), args.begin(), args.end());
    CArgs c_argv(std::move(argv));
    CArgs c_envp(env.to_envp());

    int out[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (capture) {
        // With close-on-exec the child keeps neither pipe end under its original number; the dup2
        // below leaves it just the copy on descriptor 1.
        if (::pipe2(out, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return webshell::fail(os_error(errno));
        }
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    // The path is already resolved, so no second PATH search happens, while the child sees the
    // name as given in argv[0]. The error is the return value, not errno.
    int error = posix_spawn(&pid, program->c_str(), &actions, nullptr, c_argv.pointers.data(), c_envp.pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the write end must go before reading, or the read loop would never see the end
    // of the output.
    if (capture) {
        ::close(out[1]);
    }
    if (error != 0) {
        if (capture) {
            ::close(out[0]);
        }
        return webshell::fail(os_error(error));
    }
    std::string output;
    if (capture) {
        char buffer[4096];
        // The pipe is drained before the wait: a child that fills it would block on writing and
        // never exit.
        while (true) {
            ssize_t got = ::read(out[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            output.append(buffer, static_cast<size_t>(got));
        }
        ::close(out[0]);
    }
    ProgramExit exit = wait_for(pid);
    exit.output = std::move(output);
    return exit;
}

}  // namespace

std::optional<std::string> find_program(const std::string& name, const webshell::Environment& env) {
    // A name with a slash is taken as a path and checked directly, without a search.
    if (name.find('/') != std::string::npos) {
        return ::access(name.c_str(), X_OK) == 0 ? std::optional<std::string>(name) : std::nullopt;
    }
    std::istringstream path(env.get("PATH").value_or("/usr/local/bin:/usr/bin:/bin"));
    for (std::string dir; std::getline(path, dir, ':');) {
        if (dir.empty() || dir.front() != '/') {
            continue;  // a relative PATH entry would depend on the working directory
        }
        std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

webshell::Result<ProgramExit> run_capturing(const std::string& name, const std::vector<std::string>& args,
                                            const webshell::Environment& env) {
    return run(name, args, env, true);
}

webshell::Result<ProgramExit> run_inheriting(const std::string& name, const std::vector<std::string>& args,
                                             const webshell::Environment& env) {
    return run(name, args, env, false);
}

}  // namespace tarnwick_desktop_lib::apt_update
