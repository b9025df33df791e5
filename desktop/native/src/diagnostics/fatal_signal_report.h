#pragma once
// Fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) leave the same
// kind of report as a panic before the signal goes on to its previous
// disposition, so the process still dies of it as it would have.
#include <filesystem>

namespace tarnwick_desktop_lib::diagnostics {

// Prepares everything the handler needs (paths, the unwinder, an alternate
// stack for this thread) so that the handler itself only makes
// async-signal-safe calls. Installing again replaces the directory.
void install_fatal_signal_reporter(const std::filesystem::path& log_dir);

}  // namespace tarnwick_desktop_lib::diagnostics
