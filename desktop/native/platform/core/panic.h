#pragma once
// The fault model of this program.
//
// A "panic" is a failure the code cannot turn into an error value: a call of
// webshell::panic(), or any exception escaping a unit of work (a task, a main
// loop callback, a thread body). Every panic is reported once to the current
// panic hook, with the thread's name and the place it was raised.
//   - On a task thread the task ends; the thread and the process live on. Any
//     PoisonableMutex held while unwinding becomes poisoned.
//   - On the main thread, or in std::terminate, the process ends with 101.
//   - Fatal signals are reported by the signal reporter installed at set-up.
// The stack of a panic is taken where it is raised (webshell::panic, or any
// C++ throw on the thread), not where it is caught: by then it has unwound.
#include <exception>
#include <functional>
#include <source_location>
#include <string>
#include <vector>

namespace webshell {

// Return addresses, innermost first.
using StackFrames = std::vector<void*>;

struct PanicInfo {
    std::string message;
    std::string location;  // "file:line:column", empty when unknown
    std::string thread;    // the thread's name, "<unnamed>" when it has none
    StackFrames frames = {};  // the stack where the fault was raised; empty when unknown
};

class Panic : public std::exception {
public:
    Panic(std::string message, std::string location, StackFrames frames = {})
        : message_(std::move(message)), location_(std::move(location)), frames_(std::move(frames)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& location() const { return location_; }
    const StackFrames& frames() const { return frames_; }

private:
    std::string message_;
    std::string location_;
    StackFrames frames_;
};

// The calling thread's stack, without this function's own frame.
StackFrames capture_stack();

using PanicHook = std::function<void(const PanicInfo&)>;

[[noreturn]] void panic(std::string message, std::source_location where = std::source_location::current());

// The default hook prints "thread '{thread}' panicked at {location}:\n{message}".
void default_panic_hook(const PanicInfo& info);
// Replaces the hook and returns the previous one, so a new hook can chain to it.
PanicHook replace_panic_hook(PanicHook hook);
void report_panic(const PanicInfo& info);
// Builds the report for the exception currently being handled, with the
// stack of its throw when this thread recorded it.
PanicInfo panic_info_from_current_exception();

// Runs work; a panic inside it is reported and swallowed. Returns false when it panicked.
bool run_catching_panics(const std::function<void()>& work);
// Runs work on the main thread's terms: a panic is reported and ends the process with 101.
void run_or_exit_101(const std::function<void()>& work);

// std::terminate reports through the hook and exits with 101.
void install_terminate_reporter();

void set_current_thread_name(const std::string& name);
std::string current_thread_name();

}  // namespace webshell
