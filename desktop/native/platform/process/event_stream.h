#pragma once
// The events of one child process, in the order they happened: lines of its
// standard output and error, errors of the monitor, and finally its
// termination, after which the stream ends.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "core/timings.h"

namespace webshell::process {

struct ProcessEvent {
    enum class Kind { Stdout, Stderr, Error, Terminated };
    Kind kind = Kind::Error;
    // A line without its line end (Stdout, Stderr) or an error text (Error).
    std::string data;
    // Terminated: the exit code when the process exited, the signal when one ended it.
    std::optional<int> code;
    std::optional<int> signal;
};

class EventStream {
public:
    void push(ProcessEvent event);
    // After close, next() drains what is queued and then reports the end.
    void close();

    // Blocks for the next event; nullopt once the stream has ended.
    std::optional<ProcessEvent> next();
    // As next(), but gives up after timeout; ended() tells an end from a timeout.
    std::optional<ProcessEvent> next_for(Duration timeout);
    bool ended();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ProcessEvent> queue_;
    bool closed_ = false;
};

}  // namespace webshell::process
