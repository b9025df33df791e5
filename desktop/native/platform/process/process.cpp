/*
 * Starts a child on three pipes and watches it from a thread of its own. spawn keeps the parent's
 * ends: the write end of standard input goes to the Process handle, the two read ends to a
 * detached monitor, and both sides share one pidfd. The monitor polls the pipes and the pidfd
 * together, cuts the output into lines, reaps the child and closes the event stream, which is how
 * a consumer learns of the end. Descriptors are plain integers in which -1 means closed, so each
 * needs exactly one owner at a time.
 */
#include "process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/task_runtime.h"
#include "process/stdin_writer.h"

namespace webshell::process {

namespace {

// waitid's id type for a pidfd (Linux 5.4); older headers lack the name.
constexpr int kWaitOnPidfd = 3;

// glibc 2.36 declares these without C linkage in C++, so the system calls are made directly.
int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int pidfd_send_signal(int pidfd, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

std::string os_error_text(int error) { return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")"; }

// Resetting to -1 makes a second call harmless, and the monitor's loop reads the same -1 as "this
// stream has ended".
void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Both ends close on exec, so no other child started meanwhile keeps a pipe open.
bool make_pipe(std::array<int, 2>& ends) { return ::pipe2(ends.data(), O_CLOEXEC) == 0; }

// Collects bytes of one stream and hands out whole lines.
class LineSplitter {
public:
    LineSplitter(ProcessEvent::Kind kind, EventStream& stream) : kind_(kind), stream_(stream) {}

    // A read may stop in the middle of a line, so the rest waits in the buffer: "ab\ncd" emits
    // "ab" and keeps "cd", and a following "e\n" emits "cde". The consumed part is erased once per
    // call, not once per line.
    void feed(const char* data, size_t size) {
        buffer_.append(data, size);
        size_t start = 0;
        for (;;) {
            size_t end = buffer_.find('\n', start);
            if (end == std::string::npos) {
                break;
            }
            emit(buffer_.substr(start, end - start));
            start = end + 1;
        }
        buffer_.erase(0, start);
    }

    // The last line of a stream may lack its line end.
    void finish() {
        if (!buffer_.empty()) {
            emit(std::move(buffer_));
            // A moved-from string has an unspecified value, so it is cleared explicitly; a second
            // finish() then emits nothing.
            buffer_.clear();
        }
    }

private:
    // Drops one carriage return, so "x\r\n" arrives as "x". An empty line still produces an event,
    // with empty data.
    void emit(std::string line) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        ProcessEvent event;
        event.kind = kind_;
        event.data = std::move(line);
        stream_.push(std::move(event));
    }

    ProcessEvent::Kind kind_;
    EventStream& stream_;
    std::string buffer_;
};

}  // namespace

// What the handle and the monitor share: the pidfd stays open while either lives.
struct Process::Shared {
    int pidfd = -1;
    ~Shared() { close_fd(pidfd); }
};

// Takes ownership of stdin_fd, which is closed by kill() or by the destructor, whichever comes
// first.
Process::Process(pid_t pid, std::shared_ptr<Shared> shared, int stdin_fd)
    : pid_(pid), shared_(std::move(shared)), stdin_fd_(stdin_fd) {}

Process::~Process() { close_fd(stdin_fd_); }

Status Process::write_stdin(std::string_view bytes) {
    // The lock is held for the whole write, so concurrent callers cannot mix their bytes and
    // kill() cannot close the descriptor while it is in use.
    std::lock_guard<std::mutex> lock(stdin_mutex_);
    if (stdin_fd_ < 0) {
        return fail("standard input of the process is closed");
    }
    return write_all_without_sigpipe(stdin_fd_, bytes);
}

Status Process::kill() {
    // The signal is sent before the mutex is taken: a write_stdin blocked on a full pipe holds
    // that mutex, and the death of the reader is what can release it. ESRCH means the process is
    // already gone, and standard input is then closed as well.
    if (pidfd_send_signal(shared_->pidfd, SIGKILL) != 0 && errno != ESRCH) {
        return fail(os_error_text(errno));
    }
    std::lock_guard<std::mutex> lock(stdin_mutex_);
    close_fd(stdin_fd_);
    return ok();
}

namespace {

// Copies of a job name the same two descriptors, since nothing here closes them by itself. Whoever
// ends up with the job must close them once: the monitor, or spawn when no thread could be
// started.
struct MonitorJob {
    std::shared_ptr<Process::Shared> shared;
    std::shared_ptr<EventStream> events;
    int stdout_fd;
    int stderr_fd;
};

// Reads both pipes until their end and reaps the child, then reports the termination.
void monitor(MonitorJob job) {
    LineSplitter out(ProcessEvent::Kind::Stdout, *job.events);
    LineSplitter err(ProcessEvent::Kind::Stderr, *job.events);
    std::optional<siginfo_t> exit_info;
    std::optional<std::chrono::steady_clock::time_point> drain_deadline;
    std::array<char, 65536> buffer{};
    bool failed = false;
    // The monitor cannot go on: the child is ended so that nothing is left untracked.
    auto give_up = [&](std::string text) {
        pidfd_send_signal(job.shared->pidfd, SIGKILL);
        job.events->push(ProcessEvent{ProcessEvent::Kind::Error, std::move(text), {}, {}});
        failed = true;
    };

    // Does one read per readiness report, so a busy stream cannot keep the other from being
    // served. End of file or a real error flushes the last partial line and closes the descriptor,
    // while EINTR and EAGAIN leave it for the next poll.
    auto read_from = [&](int& fd, LineSplitter& splitter) {
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got > 0) {
            splitter.feed(buffer.data(), static_cast<size_t>(got));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            splitter.finish();
            close_fd(fd);
        }
    };

    // Runs until both pipes are closed and the exit status is known, in whichever order that
    // happens. A child may close its outputs long before it exits, or leave unread output behind
    // when it does.
    while (job.stdout_fd >= 0 || job.stderr_fd >= 0 || !exit_info) {
        std::array<pollfd, 3> fds{};
        nfds_t count = 0;
        // Only what is still open is polled, so positions shift: once stdout has closed, stderr
        // takes slot 0 and the pidfd slot 1. A slot of -1 means not polled in this round.
        int out_slot = -1;
        int err_slot = -1;
        int pid_slot = -1;
        if (job.stdout_fd >= 0) {
            out_slot = static_cast<int>(count);
            fds[count++] = pollfd{job.stdout_fd, POLLIN, 0};
        }
        if (job.stderr_fd >= 0) {
            err_slot = static_cast<int>(count);
            fds[count++] = pollfd{job.stderr_fd, POLLIN, 0};
        }
        if (!exit_info) {
            pid_slot = static_cast<int>(count);
            fds[count++] = pollfd{job.shared->pidfd, POLLIN, 0};
        }
        // Before the exit there is no deadline and poll waits without limit. Afterwards each round
        // waits only for what is left of the grace period, so steady output cannot extend it.
        int timeout_ms = -1;
        if (drain_deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*drain_deadline -
                                                                              std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                // A grandchild holds the pipes; the child itself is gone and reaped.
                out.finish();
                err.finish();
                close_fd(job.stdout_fd);
                close_fd(job.stderr_fd);
                break;
            }
            timeout_ms = static_cast<int>(left.count());
        }
        int ready = ::poll(fds.data(), count, timeout_ms);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            give_up("poll failed: " + os_error_text(errno));
            break;
        }
        // Any flag counts, not just POLLIN: a pipe whose writers are gone may report only POLLHUP,
        // and the read that follows is what finds the end and closes it.
        if (out_slot >= 0 && fds[static_cast<size_t>(out_slot)].revents != 0) {
            read_from(job.stdout_fd, out);
        }
        if (err_slot >= 0 && fds[static_cast<size_t>(err_slot)].revents != 0) {
            read_from(job.stderr_fd, err);
        }
        // A pidfd becomes readable when its process exits. WEXITED without WNOWAIT also reaps the
        // child; once exit_info is set the pidfd is no longer polled, as it would stay ready and
        // make the loop spin.
        if (pid_slot >= 0 && fds[static_cast<size_t>(pid_slot)].revents != 0) {
            siginfo_t info{};
            if (::waitid(static_cast<idtype_t>(kWaitOnPidfd), static_cast<id_t>(job.shared->pidfd), &info,
                         WEXITED) == 0) {
                exit_info = info;
                drain_deadline = std::chrono::steady_clock::now() + timing(kDrainAfterExit);
            } else if (errno != EINTR) {
                give_up("waiting for the process failed: " + os_error_text(errno));
                break;
            }
        }
    }
    close_fd(job.stdout_fd);
    close_fd(job.stderr_fd);
    if (failed) {
        // An error event ends the stream in place of the termination.
        job.events->close();
        return;
    }

    ProcessEvent terminated;
    terminated.kind = ProcessEvent::Kind::Terminated;
    if (exit_info) {
        // si_status holds the exit code or the signal number, depending on si_code: exit(3) gives
        // code 3, a SIGKILL gives signal 9.
        if (exit_info->si_code == CLD_EXITED) {
            terminated.code = exit_info->si_status;
        } else {
            terminated.signal = exit_info->si_status;
        }
    }
    job.events->push(std::move(terminated));
    job.events->close();
}

// The result points into the given strings, so texts must outlive it and stay unchanged. The
// closing null pointer is how the new program finds the end of argv and envp.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

Result<Spawned> spawn(const Command& command) {
    // Starting at -1 lets close_all run after any of the three pipes failed to open.
    std::array<int, 2> in{-1, -1};
    std::array<int, 2> out{-1, -1};
    std::array<int, 2> err{-1, -1};
    auto close_all = [&] {
        for (auto* ends : {&in, &out, &err}) {
            close_fd((*ends)[0]);
            close_fd((*ends)[1]);
        }
    };
    if (!make_pipe(in) || !make_pipe(out) || !make_pipe(err)) {
        // Saved first, because the closing calls may overwrite errno.
        int error = errno;
        close_all();
        return fail(os_error_text(error));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates do not inherit close-on-exec, so the child keeps descriptors 0, 1 and 2 while
    // the original pipe ends vanish at the exec.
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);

    // The child starts with no blocked signals and with SIGPIPE at its default,
    // whatever this process ignores or blocks on the spawning thread.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &empty);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string program = command.program.string();
    std::vector<std::string> argv_texts;
    argv_texts.push_back(program);
    argv_texts.insert(argv_texts.end(), command.args.begin(), command.args.end());
    std::vector<std::string> env_texts = command.env.to_envp();
    std::vector<char*> argv = pointers_to(argv_texts);
    std::vector<char*> envp = pointers_to(env_texts);

    pid_t pid = 0;
    int spawn_error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (spawn_error != 0) {
        close_all();
        return fail(os_error_text(spawn_error));
    }
    // The child's ends must be closed here: with out[1] or err[1] still open in this process, the
    // monitor would never see the end of the output.
    close_fd(in[0]);
    close_fd(out[1]);
    close_fd(err[1]);

    auto shared = std::make_shared<Process::Shared>();
    // Not reaped yet, so the id still names our child.
    shared->pidfd = pidfd_open(pid);
    if (shared->pidfd < 0) {
        int error = errno;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        close_all();
        return fail("could not watch the process: " + os_error_text(error));
    }

    auto events = std::make_shared<EventStream>();
    auto child = std::make_shared<Process>(pid, shared, in[1]);
    // The handle owns this descriptor from here on, as the job below owns the two read ends; the
    // local copies are cleared to match.
    in[1] = -1;
    MonitorJob job{shared, events, out[0], err[0]};
    out[0] = -1;
    err[0] = -1;
    if (!spawn_detached_thread("process-monitor", [job] { monitor(job); })) {
        // Without a monitor nobody would reap the child, so it is ended and waited for here. Its
        // standard input closes as the local handle is released.
        pidfd_send_signal(shared->pidfd, SIGKILL);
        siginfo_t info{};
        ::waitid(static_cast<idtype_t>(kWaitOnPidfd), static_cast<id_t>(shared->pidfd), &info, WEXITED);
        ::close(job.stdout_fd);
        ::close(job.stderr_fd);
        return fail("could not start the process monitor");
    }
    return Spawned{std::move(child), std::move(events)};
}

}  // namespace webshell::process
