#pragma once
// The native audit log: only the security-sensitive records (keyring access,
// unlocking, data reset), which carry the target "tarnwick_auth", each written
// as one line to standard output and to Tarnwick.log in the log directory.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/app.h"
#include "core/error.h"
#include "core/log.h"

namespace tarnwick_desktop_lib::diagnostics {

inline constexpr std::string_view kAuditTarget = "tarnwick_auth";
inline constexpr uintmax_t kAuditLogSizeLimit = 40000;

// Kept: level INFO or more severe, and the target exactly "tarnwick_auth".
bool auth_log_filter(webshell::LogLevel level, std::string_view target);

// "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message" in UTC, without the line end.
std::string format_audit_line(const webshell::LogRecord& record, std::chrono::system_clock::time_point now);

// An append-only file that is deleted and started afresh before a line would
// take it past its size limit. Each line goes out in one write; a write that
// fails part-way is cut back off, so no record is ever left half-written.
class SizeCappedLogFile {
public:
    static webshell::Result<std::unique_ptr<SizeCappedLogFile>> open(std::filesystem::path path, uintmax_t limit);
    ~SizeCappedLogFile();
    SizeCappedLogFile(const SizeCappedLogFile&) = delete;
    SizeCappedLogFile& operator=(const SizeCappedLogFile&) = delete;

    // Writes line and "\n". Thread-safe: the size check and the write happen under one lock.
    webshell::Status write_line(std::string_view line);
    uintmax_t size() const;
    const std::filesystem::path& path() const { return path_; }

private:
    SizeCappedLogFile(std::filesystem::path path, uintmax_t limit) : path_(std::move(path)), limit_(limit) {}
    webshell::Status start_afresh();
    webshell::Status open_for_append();

    std::filesystem::path path_;
    uintmax_t limit_;
    mutable std::mutex mutex_;
    int fd_ = -1;
    uintmax_t size_ = 0;
};

// The sink the audit log installs: filter, format, standard output, then the file.
class AuditLogger {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    AuditLogger(std::unique_ptr<SizeCappedLogFile> file, Clock clock = std::chrono::system_clock::now);
    void record(const webshell::LogRecord& record);

private:
    std::unique_ptr<SizeCappedLogFile> file_;
    Clock clock_;
};

// Opens Tarnwick.log (product name + ".log") in the app's log directory and
// installs the audit log as the application's log sink.
webshell::Status auth_audit_log(const webshell::App& app);

}  // namespace tarnwick_desktop_lib::diagnostics
