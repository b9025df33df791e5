/*
 * Writes a crash report from inside a signal handler and then passes the signal on.
 * install_fatal_signal_reporter runs beforehand in normal context and puts the paths and the
 * previous dispositions in globals, because the handler cannot build strings or allocate. When a
 * signal arrives, on_fatal_signal has write_signal_report create the directory and write the
 * header and stack, then restores the earlier disposition and lets it act. Code reached from the
 * handler has to keep to fixed buffers and plain system calls.
 */
#include "diagnostics/fatal_signal_report.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "diagnostics/panic_log.h"
#include "product_identity.h"

namespace tarnwick_desktop_lib::diagnostics {

namespace {

// The position in this array is also the slot in g_previous. A signal added here also needs a case
// in signal_name, and in the address check if it carries one.
constexpr std::array kFatalSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Includes the terminating NUL, so the longest usable report path is 4095 bytes.
constexpr size_t kPathCapacity = 4096;
constexpr int kMaxFrames = 64;
constexpr size_t kAlternateStackSize = 256 * 1024;

// Everything the handler reads is fixed before the handler is installed.
char g_log_dir[kPathCapacity];
char g_report_path[kPathCapacity];
struct sigaction g_previous[kFatalSignals.size()];

// Small writer over a fixed buffer: no allocation, no locale, no stdio.
struct SignalSafeText {
    // Not NUL-terminated: length says how much is valid. Text beyond 1024 bytes is dropped
    // silently.
    char buffer[1024];
    size_t length = 0;

    void add(const char* text) {
        while (*text != '\0' && length < sizeof buffer) {
            buffer[length++] = *text++;
        }
    }
    void add_unsigned(unsigned long value, unsigned base = 10) {
        char digits[32];
        size_t count = 0;
        // Digits come out lowest first and are copied back in reverse: 26 in base 16 gives 'a',
        // '1' and is added as "0x1a". The do-while makes zero print as "0".
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0 && count < sizeof digits);
        if (base == 16) {
            add("0x");
        }
        while (count > 0 && length < sizeof buffer) {
            buffer[length++] = digits[--count];
        }
    }
};

const char* signal_name(int number) {
    switch (number) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "a fatal signal";
    }
}

void write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t done = ::write(fd, data, size);
        // There is nowhere to report a failure from the handler, so the rest is given up.
        if (done <= 0) {
            return;
        }
        data += done;
        size -= static_cast<size_t>(done);
    }
}

// mkdir -p over a copy of the prepared path, with mkdir(2) only.
bool make_directories_signal_safe() {
    char path[kPathCapacity];
    std::memcpy(path, g_log_dir, sizeof path);
    // Starts after the first character so that a leading slash is not cut to an empty path. For
    // "/a/b" the loop makes "/a", and the call after it makes "/a/b". Results inside the loop are
    // ignored because existing parents fail too.
    for (char* cursor = path + 1; *cursor != '\0'; ++cursor) {
        if (*cursor == '/') {
            *cursor = '\0';
            ::mkdir(path, 0777);
            *cursor = '/';
        }
    }
    if (::mkdir(path, 0777) == 0) {
        return true;
    }
    // mkdir also fails when the directory already exists, so stat decides whether the path is
    // usable.
    struct stat info{};
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

void write_signal_report(int number, const siginfo_t* info) {
    if (!make_directories_signal_safe()) {
        return;
    }
    int fd = ::open(g_report_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    SignalSafeText head;
    head.add(kProductName);
    head.add(" ");
    head.add(kVersion);
    head.add("\nNative panic at ");
    head.add(kUnknownLocation);
    head.add("\nthread '");
    auto tid = static_cast<pid_t>(::syscall(SYS_gettid));
    // On Linux the main thread's id equals the process id. Other threads are named by the kernel,
    // with at most 15 characters and a NUL.
    if (tid == ::getpid()) {
        head.add("main");
    } else {
        char name[17] = {};
        ::prctl(PR_GET_NAME, name, 0, 0, 0);
        head.add(name);
    }
    head.add("' (tid ");
    head.add_unsigned(static_cast<unsigned long>(tid));
    head.add(") received fatal signal ");
    head.add(signal_name(number));
    // SIGABRT is left out because it has no fault address.
    if (info != nullptr && (number == SIGSEGV || number == SIGBUS || number == SIGFPE || number == SIGILL)) {
        head.add(" at address ");
        head.add_unsigned(reinterpret_cast<unsigned long>(info->si_addr), 16);
    }
    head.add("\nstack backtrace:\n");
    // The header goes out before the stack walk, so the signal and thread are on record even if
    // walking a damaged stack faults again.
    write_all(fd, head.buffer, head.length);
    void* frames[kMaxFrames];
    int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    write_all(fd, "\n", 1);
    (void)::fsync(fd);
    ::close(fd);
}

// The reporter does not put itself back, so a later signal of the same number goes straight to the
// previous disposition. errno is saved because execution may resume in the interrupted code.
void on_fatal_signal(int number, siginfo_t* info, void* context) {
    int saved_errno = errno;
    write_signal_report(number, info);
    size_t slot = 0;
    while (slot < kFatalSignals.size() && kFatalSignals[slot] != number) {
        ++slot;
    }
    if (slot == kFatalSignals.size()) {
        return;
    }
    // Hand the signal on: put the previous disposition back and let it act.
    // A fault raised by the hardware repeats when we return; a sent one
    // (abort, kill) is raised again and delivered once we return.
    const struct sigaction& previous = g_previous[slot];
    ::sigaction(number, &previous, nullptr);
    // sa_sigaction and sa_handler may share storage, so SA_SIGINFO has to be tested before
    // choosing which to call.
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(number, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(number);
    } else if (info == nullptr || info->si_code <= 0) {
        ::raise(number);
    }
    errno = saved_errno;
}

void prepare_alternate_stack() {
    // A stack overflow can only be reported from a stack of its own.
    static char stack[kAlternateStackSize];
    // sigaltstack affects the calling thread alone; threads without an alternate stack run the
    // handler on their ordinary one. The buffer is static because it must outlive this call.
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = sizeof stack;
    ::sigaltstack(&alternate, nullptr);
}

}  // namespace

void install_fatal_signal_reporter(const std::filesystem::path& log_dir) {
    std::string dir = log_dir.string();
    std::string report = (log_dir / kPanicLogFileName).string();
    // An empty or overlong path leaves everything as it was. Checking the report path is enough,
    // since the directory is shorter.
    if (dir.empty() || report.size() >= kPathCapacity) {
        return;
    }
    // Load the unwinder now: its first use may allocate, which a handler must not.
    void* warm_up[1];
    (void)::backtrace(warm_up, 1);
    // Clearing supplies the terminating NUL and removes the tail of a longer earlier path: "/logs"
    // copied over "/logs/old" would otherwise still read "/logs/old".
    std::memset(g_log_dir, 0, sizeof g_log_dir);
    std::memset(g_report_path, 0, sizeof g_report_path);
    std::memcpy(g_log_dir, dir.data(), dir.size());
    std::memcpy(g_report_path, report.data(), report.size());
    prepare_alternate_stack();
    // A second call updates the paths but must not call sigaction again: g_previous would then
    // hold on_fatal_signal itself, and passing a signal on would lead back here.
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    for (size_t slot = 0; slot < kFatalSignals.size(); ++slot) {
        struct sigaction action{};
        action.sa_sigaction = on_fatal_signal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        // Nothing extra is blocked. The signal being handled is blocked by default, which keeps a
        // raised one pending until the handler returns.
        sigemptyset(&action.sa_mask);
        ::sigaction(kFatalSignals[slot], &action, &g_previous[slot]);
    }
}

}  // namespace tarnwick_desktop_lib::diagnostics
