/*
 * Turns exceptions that escape a unit of work into reports for a replaceable process-wide hook.
 * panic() throws with its location and stack attached; the wrappers catch what comes out, build a
 * PanicInfo from it and report it, then return false or end the process. The terminate handler
 * takes the same path.
 */
#include "panic.h"

#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "throw_site.h"

namespace webshell {
namespace {

std::mutex& hook_mutex() {
    static std::mutex mutex;
    return mutex;
}

PanicHook& current_hook() {
    static PanicHook hook = default_panic_hook;
    return hook;
}

thread_local std::string thread_name_cache;

std::string format_location(const std::source_location& where) {
    return std::string(where.file_name()) + ":" + std::to_string(where.line()) + ":" + std::to_string(where.column());
}

}  // namespace

void panic(std::string message, std::source_location where) {
    throw Panic(std::move(message), format_location(where), capture_stack());
}

__attribute__((noinline)) StackFrames capture_stack() {
    constexpr int kMaxFrames = 128;
    void* frames[kMaxFrames];
    int count = ::backtrace(frames, kMaxFrames);
    // Frame 0 is this function, kept as a frame of its own by noinline, and is dropped: 5 frames
    // found give 4 returned.
    return count > 1 ? StackFrames(frames + 1, frames + count) : StackFrames();
}

void default_panic_hook(const PanicInfo& info) {
    std::string text = "thread '" + info.thread + "' panicked";
    if (!info.location.empty()) {
        text += " at " + info.location;
    }
    text += ":\n" + info.message + "\n";
    (void)!::write(STDERR_FILENO, text.data(), text.size());
}

PanicHook replace_panic_hook(PanicHook hook) {
    std::lock_guard<std::mutex> lock(hook_mutex());
    PanicHook previous = std::move(current_hook());
    current_hook() = std::move(hook);
    return previous;
}

void report_panic(const PanicInfo& info) {
    PanicHook hook;
    {
        std::lock_guard<std::mutex> lock(hook_mutex());
        // Copied so that the hook runs without the lock and may itself call replace_panic_hook.
        hook = current_hook();
    }
    if (hook) {
        hook(info);
    }
}

PanicInfo panic_info_from_current_exception() {
    PanicInfo info{.message = "unknown failure", .location = "", .thread = current_thread_name()};
    // Rethrows the exception being handled to sort it by type, so call this only while one is
    // active; a bare throw without one ends in std::terminate. Panic comes before its base
    // std::exception, or its location would be lost.
    try {
        throw;
    } catch (const Panic& failure) {
        info.message = failure.what();
        info.location = failure.location();
        info.frames = failure.frames();
    } catch (const std::exception& failure) {
        info.message = failure.what();
        info.frames = recorded_throw_stack(&failure);
    } catch (...) {
        info.frames = recorded_throw_stack(nullptr);
    }
    return info;
}

bool run_catching_panics(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (...) {
        report_panic(panic_info_from_current_exception());
        return false;
    }
}

void run_or_exit_101(const std::function<void()>& work) {
    // _exit skips static destructors and atexit handlers, so threads still running do not lose
    // shared state under them.
    if (!run_catching_panics(work)) {
        ::_exit(101);
    }
}

void install_terminate_reporter() {
    std::set_terminate([] {
        PanicInfo info{.message = "the program was terminated", .location = "", .thread = current_thread_name()};
        // terminate can be reached without an exception; the generic message then stays.
        if (std::current_exception()) {
            info = panic_info_from_current_exception();
        }
        report_panic(info);
        ::_exit(101);
    });
}

void set_current_thread_name(const std::string& name) {
    thread_name_cache = name;
    // The kernel keeps at most 15 bytes; the full name stays in the cache.
    std::string kernel_name = name.substr(0, 15);
    pthread_setname_np(pthread_self(), kernel_name.c_str());
}

std::string current_thread_name() {
    if (!thread_name_cache.empty()) {
        return thread_name_cache;
    }
    // On Linux the first thread's id equals the process id, so the main thread is recognised even
    // when unnamed.
    if (::getpid() == ::gettid()) {
        return "main";
    }
    return "<unnamed>";
}

}  // namespace webshell
