/*
 * Runs a binary with "--version" and reports only whether it started and ended in time; its output
 * is thrown away and its exit status ignored. One deadline covers both phases: draining the pipe,
 * then waiting for the process.
 */
#include "shell_module/version_probe.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "shell_module/binary_replace.h"

namespace tarnwick_desktop_lib::shell_module {

using Clock = std::chrono::steady_clock;

webshell::Result<ProbeOutcome> probe_version(const std::filesystem::path& binary, const webshell::Environment& env,
                                             webshell::Duration time_limit) {
    int out[2];
    // Close-on-exec keeps the original ends out of the child; the copies made by dup2 stay open
    // there.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return webshell::fail(errno_message(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);

    std::vector<std::string> env_strings = env.to_envp();
    std::vector<char*> envp;
    for (auto& entry : env_strings) {
        // These pointers refer into env_strings, which must stay unchanged until the spawn.
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = binary.string();
    std::string flag = "--version";
    char* argv[] = {program.data(), flag.data(), nullptr};

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    // The parent's write end must be closed as well, or the read below would not see end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // posix_spawn returns the error number instead of setting errno.
    if (spawned != 0) {
        ::close(out[0]);
        return webshell::fail(errno_message(spawned));
    }

    const auto deadline = Clock::now() + time_limit;
    bool pipe_open = true;
    char sink[4096];
    while (pipe_open && Clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd watch{out[0], POLLIN, 0};
        // Less than a millisecond left rounds to 0, which would make poll return at once and spin.
        int ready = ::poll(&watch, 1, static_cast<int>(std::max<long>(1, left.count())));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready > 0) {
            // Reading keeps a talkative child from blocking on a full pipe.
            ssize_t got = ::read(out[0], sink, sizeof sink);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
                pipe_open = false;
            }
        }
    }
    ::close(out[0]);
    // Output is closed (or the time is up); the process itself must end by the deadline too.
    for (;;) {
        int status = 0;
        // Asked before the deadline is tested, so a process that has already ended counts as
        // exited even when time is up.
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            return ProbeOutcome::Exited;
        }
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            // Reaps the killed process so that no zombie remains.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return ProbeOutcome::TimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace tarnwick_desktop_lib::shell_module
