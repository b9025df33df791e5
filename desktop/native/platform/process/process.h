#pragma once
// Spawning child processes for the application: standard input, output and
// error are pipes, the environment is given explicitly (the parent's is never
// changed), and every process has one event stream that a monitor thread fills.
//
// The monitor delivers the termination only after both output pipes reached
// their end (or stayed open past a short grace after the exit, when a
// grandchild holds them) and the child has been reaped through its pidfd.
// Killing also goes through the pidfd, so a process id reused after the reap
// can never be hit.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/child_process.h"
#include "core/environment.h"
#include "core/error.h"
#include "core/timings.h"
#include "process/event_stream.h"

namespace webshell::process {

// How long the monitor keeps reading after the exit when the pipes stay open.
inline constexpr TimingKey kDrainAfterExit{"process.drain_after_exit", std::chrono::seconds(2)};

struct Command {
    std::filesystem::path program;  // run as given, no search path
    std::vector<std::string> args;
    Environment env;
};

class Process final : public ChildProcess {
public:
    struct Shared;
    Process(pid_t pid, std::shared_ptr<Shared> shared, int stdin_fd);
    // Releasing the handle closes our end of standard input; the process runs on.
    ~Process() override;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const override { return pid_; }
    Status write_stdin(std::string_view bytes) override;
    // SIGKILL through the pidfd. A process that has already ended counts as killed.
    Status kill() override;

private:
    pid_t pid_;
    std::shared_ptr<Shared> shared_;
    std::mutex stdin_mutex_;
    int stdin_fd_;  // guarded by stdin_mutex_; -1 once closed
};

struct Spawned {
    std::shared_ptr<Process> child;
    std::shared_ptr<EventStream> events;
};

Result<Spawned> spawn(const Command& command);

}  // namespace webshell::process
