/*
 * Turns a panic into a text report on disk and then calls the hook that was there before.
 * install_native_panic_hook links native_panic_hook in front of the current hook and sets up the
 * fatal-signal reporter for the same directory. On a panic the hook formats the recorded frames,
 * or the current stack if there are none, and gives the finished text to write_panic_report.
 * Unlike the signal handler, this path runs in normal context and may allocate.
 */
#include "diagnostics/panic_log.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "diagnostics/fatal_signal_report.h"
#include "product_identity.h"

namespace tarnwick_desktop_lib::diagnostics {

namespace fs = std::filesystem;

namespace {

std::string demangled(const char* symbol) {
    int status = 0;
    // __cxa_demangle returns memory from malloc, hence std::free as the deleter. "_Z3foov" becomes
    // "foo()"; a name it cannot decode, such as a plain C function's, is returned unchanged.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(symbol, nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(symbol);
}

std::string hex(uintptr_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%zx", static_cast<size_t>(value));
    return text;
}

}  // namespace

std::string panic_location_text(const webshell::PanicInfo& info) {
    return info.location.empty() ? std::string(kUnknownLocation) : info.location;
}

std::string native_panic_report(std::string_view location, std::string_view backtrace) {
    std::string report = std::string(kProductName) + " " + kVersion + "\nNative panic at ";
    report += location;
    report += "\n";
    report += backtrace;
    report += "\n";
    return report;
}

// An address 0x1010 in a function that starts at 0x1000 is shown as the function's name and
// "+0x10". If dladdr finds no module the bare address is printed, so no frame is left out and the
// numbering stays continuous.
std::string format_backtrace(const webshell::StackFrames& frames) {
    std::string text;
    for (size_t i = 0; i < frames.size(); ++i) {
        auto address = reinterpret_cast<uintptr_t>(frames[i]);
        text += "  " + std::to_string(i) + ": ";
        Dl_info where{};
        if (::dladdr(frames[i], &where) != 0) {
            // A module can be known while no symbol is, as for functions missing from the dynamic
            // symbol table. The module offset below still identifies the place.
            if (where.dli_sname != nullptr) {
                text += demangled(where.dli_sname) + "+" + hex(address - reinterpret_cast<uintptr_t>(where.dli_saddr));
            } else {
                text += "<unknown>";
            }
            if (where.dli_fname != nullptr) {
                // Module and offset: enough for addr2line to find the source line.
                text += " (" + std::string(where.dli_fname) + "+" +
                        hex(address - reinterpret_cast<uintptr_t>(where.dli_fbase)) + ")";
            }
        } else {
            text += hex(address);
        }
        text += "\n";
    }
    // Drops the last line end, since native_panic_report adds its own. With no frames the text is
    // empty, and pop_back on it would be undefined.
    if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

std::string capture_backtrace() { return format_backtrace(webshell::capture_stack()); }

void write_panic_report(const fs::path& log_dir, std::string_view report) {
    std::error_code error;
    fs::create_directories(log_dir, error);
    if (error) {
        return;
    }
    int fd = ::open((log_dir / kPanicLogFileName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    size_t written = 0;
    while (written < report.size()) {
        ssize_t done = ::write(fd, report.data() + written, report.size() - written);
        // What was already written stays in the file as a shortened report.
        if (done <= 0) {
            ::close(fd);
            return;
        }
        written += static_cast<size_t>(done);
    }
    (void)::fsync(fd);
    ::close(fd);
}

webshell::PanicHook native_panic_hook(fs::path log_dir, webshell::PanicHook previous) {
    return [log_dir = std::move(log_dir), previous = std::move(previous)](const webshell::PanicInfo& info) {
        // Building the strings can throw, for example when memory is short. An exception leaving
        // here would skip the call to previous below.
        try {
            std::string what = "thread '" + info.thread + "' panicked: " + info.message + "\nstack backtrace:\n";
            // Frames recorded with the fault are preferred because they show where it was raised;
            // a stack captured here starts inside the reporting code.
            std::string stack = info.frames.empty() ? capture_backtrace() : format_backtrace(info.frames);
            write_panic_report(log_dir, native_panic_report(panic_location_text(info), what + stack));
        } catch (...) {
            // Best effort only: the fault still goes on to the previous handler.
        }
        if (previous) {
            previous(info);
        }
    };
}

void install_native_panic_hook(const fs::path& log_dir) {
    // Installed on the main thread during set-up, before any task runs, so no
    // fault can fall between the swap and filling in the previous hook.
    auto previous = std::make_shared<webshell::PanicHook>();
    // The new hook must exist before replace_panic_hook can return the old one, so the lambda
    // shares a cell that is filled in after the swap.
    auto chained = native_panic_hook(log_dir, [previous](const webshell::PanicInfo& info) {
        if (*previous) {
            (*previous)(info);
        }
    });
    *previous = webshell::replace_panic_hook(std::move(chained));
    // With no earlier hook the default one takes its place, so a panic is still handled after the
    // report.
    if (!*previous) {
        *previous = webshell::default_panic_hook;
    }
    install_fatal_signal_reporter(log_dir);
}

}  // namespace tarnwick_desktop_lib::diagnostics
