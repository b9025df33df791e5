#pragma once
// The native panic log: every fault (a panic on any thread, or a fatal
// signal) leaves its report in last-native-panic.log in the log directory,
// replacing the previous one, and is then passed on to the handler that was
// there before.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/panic.h"

namespace tarnwick_desktop_lib::diagnostics {

inline constexpr const char* kPanicLogFileName = "last-native-panic.log";
inline constexpr const char* kUnknownLocation = "unknown source location";

// "{file}:{line}:{column}" as the fault recorded it, or "unknown source location".
std::string panic_location_text(const webshell::PanicInfo& info);

// "Tarnwick 1.2.20\nNative panic at {location}\n{backtrace}\n".
std::string native_panic_report(std::string_view location, std::string_view backtrace);

// Frames as text, one a line, innermost first, each with its module and offset
// (what addr2line needs).
std::string format_backtrace(const webshell::StackFrames& frames);

// The current thread's stack, formatted.
std::string capture_backtrace();

// Best effort: creates the directory with its parents, writes the report with
// mode 0600 (when new), flushes it to storage. Reports no failure.
void write_panic_report(const std::filesystem::path& log_dir, std::string_view report);

// The hook: writes the report (what failed, on which thread, and the stack
// where it was raised, or else the stack of the hook's caller) and then calls
// previous with the same fault. Never throws.
webshell::PanicHook native_panic_hook(std::filesystem::path log_dir, webshell::PanicHook previous);

// Puts native_panic_hook in place of the current panic hook, chained to it,
// and installs the fatal-signal reporter for the same directory.
void install_native_panic_hook(const std::filesystem::path& log_dir);

}  // namespace tarnwick_desktop_lib::diagnostics
