/*
 * Filters, formats and stores audit records in a log file of limited size. auth_audit_log opens
 * the file and installs a sink that passes records to AuditLogger::record, which drops unrelated
 * ones, prints the formatted line and hands it to SizeCappedLogFile::write_line. The file object
 * tracks its length in size_ and, under its mutex, replaces the file when the next line would not
 * fit. A record that cannot be stored is reported on the error output instead of failing the
 * caller that logged it.
 */
#include "diagnostics/audit_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

#include "core/console.h"

namespace tarnwick_desktop_lib::diagnostics {

namespace fs = std::filesystem;

namespace {

std::string_view level_name(webshell::LogLevel level) {
    switch (level) {
        case webshell::LogLevel::Error: return "ERROR";
        case webshell::LogLevel::Warn: return "WARN";
        case webshell::LogLevel::Info: return "INFO";
        case webshell::LogLevel::Debug: return "DEBUG";
        case webshell::LogLevel::Trace: return "TRACE";
    }
    // Reached only for a value outside the enumeration. Without a default label the compiler can
    // warn when a new level has no name here.
    return "UNKNOWN";
}

std::string errno_text(int error) { return std::strerror(error); }

// How a dropped record is reported: the formatted line, the record, the cause.
void report_logging_failure(std::string_view line, const webshell::LogRecord& record, std::string_view cause) {
    std::string report = "Error performing logging.\n\tattempted to log: ";
    report += line;
    report += "\n\trecord: Record { level: ";
    report += level_name(record.level);
    report += ", target: \"";
    report += record.target;
    report += "\", message: \"";
    report += record.message;
    report += "\" }\n\tlogging error: ";
    report += cause;
    webshell::print_error_line(report);
}

}  // namespace

bool auth_log_filter(webshell::LogLevel level, std::string_view target) {
    // The comparison relies on LogLevel being numbered from most to least severe. Reordering the
    // enumeration would change which records are kept.
    return static_cast<int>(level) <= static_cast<int>(webshell::LogLevel::Info) && target == kAuditTarget;
}

std::string format_audit_line(const webshell::LogRecord& record, std::chrono::system_clock::time_point now) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    // gmtime_r fills the local struct, so threads formatting at the same time do not share a
    // buffer. Months count from 0 and years from 1900, hence the + 1 and + 1900 below.
    gmtime_r(&seconds, &utc);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d]", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::string line = stamp;
    line += "[";
    line += record.target;
    line += "][";
    line += level_name(record.level);
    line += "] ";
    line += record.message;
    return line;
}

webshell::Result<std::unique_ptr<SizeCappedLogFile>> SizeCappedLogFile::open(fs::path path, uintmax_t limit) {
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<SizeCappedLogFile> file(new SizeCappedLogFile(std::move(path), limit));
    std::error_code error;
    fs::create_directories(file->path_.parent_path(), error);
    if (error) {
        return webshell::fail("could not create the log directory " + file->path_.parent_path().string() + ": " +
                              error.message());
    }
    if (auto opened = file->open_for_append(); !opened) {
        return std::unexpected(opened.error());
    }
    // A file left by an earlier run is continued if it is below the limit. With a limit of 40000,
    // one of 39999 bytes is kept and one of 40000 is deleted at once.
    if (file->size_ >= file->limit_) {
        if (auto fresh = file->start_afresh(); !fresh) {
            return std::unexpected(fresh.error());
        }
    }
    return file;
}

SizeCappedLogFile::~SizeCappedLogFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Sets fd_ and size_ only after both system calls succeed. The size comes from the file itself, so
// text from earlier runs counts towards the limit.
webshell::Status SizeCappedLogFile::open_for_append() {
    // With O_APPEND each write goes to the current end of the file, which is also the right place
    // after write_line has cut a partial line off.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        return webshell::fail("could not open " + path_.string() + ": " + errno_text(errno));
    }
    struct stat info{};
    if (::fstat(fd, &info) != 0) {
        // Saved first because close may change errno.
        int error = errno;
        ::close(fd);
        return webshell::fail("could not read the size of " + path_.string() + ": " + errno_text(error));
    }
    fd_ = fd;
    size_ = static_cast<uintmax_t>(info.st_size);
    return webshell::ok();
}

// Called with mutex_ held, or from open before the object is shared. If deleting or reopening
// fails, fd_ stays -1, which makes the next write_line try again.
webshell::Status SizeCappedLogFile::start_afresh() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // A file that is already gone is as good as deleted.
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
        return webshell::fail("could not delete " + path_.string() + ": " + errno_text(errno));
    }
    return open_for_append();
}

// With a limit of 40000 and 39990 bytes present, a 9-byte line plus its line end makes exactly
// 40000 and still fits, while a 10-byte line starts a new file. A line longer than the whole limit
// is written to an empty file all the same, and the next line then replaces it.
webshell::Status SizeCappedLogFile::write_line(std::string_view line) {
    std::string bytes(line);
    bytes += '\n';
    std::lock_guard<std::mutex> lock(mutex_);
    // A file lost to an earlier failed restart is opened again; so is a full one.
    if (fd_ < 0 || (size_ > 0 && size_ + bytes.size() > limit_)) {
        if (auto fresh = start_afresh(); !fresh) {
            return fresh;
        }
    }
    size_t written = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. size_
    // stays at the old end until the whole line is out, which gives ftruncate its target.
    while (written < bytes.size()) {
        ssize_t done = ::write(fd_, bytes.data() + written, bytes.size() - written);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            // A result of 0 sets no errno, so it is reported as a full disk.
            int error = done < 0 ? errno : ENOSPC;
            // Cut a partial line back off so the next record starts on a line of its own.
            if (written > 0 && ::ftruncate(fd_, static_cast<off_t>(size_)) != 0) {
                // The partial line could not be removed, so its bytes are counted to keep size_
                // equal to the real length.
                size_ += written;
            }
            return webshell::fail("could not write to " + path_.string() + ": " + errno_text(error));
        }
        written += static_cast<size_t>(done);
    }
    size_ += bytes.size();
    return webshell::ok();
}

uintmax_t SizeCappedLogFile::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return size_;
}

AuditLogger::AuditLogger(std::unique_ptr<SizeCappedLogFile> file, Clock clock)
    : file_(std::move(file)), clock_(std::move(clock)) {}

// Printing comes first, so the line reaches standard output even when the file fails. It happens
// outside the file's lock, so lines from two threads may appear there in another order than in the
// file.
void AuditLogger::record(const webshell::LogRecord& record) {
    if (!auth_log_filter(record.level, record.target)) {
        return;
    }
    // Formatted once, so both outputs carry the same time.
    std::string line = format_audit_line(record, clock_());
    webshell::print_line(line);
    if (auto written = file_->write_line(line); !written) {
        report_logging_failure(line, record, written.error().message);
    }
}

webshell::Status auth_audit_log(const webshell::App& app) {
    auto log_dir = app.paths().app_log_dir();
    if (!log_dir) {
        return std::unexpected(log_dir.error());
    }
    auto file = SizeCappedLogFile::open(*log_dir / (app.context().package.name + ".log"), kAuditLogSizeLimit);
    if (!file) {
        return std::unexpected(file.error());
    }
    auto logger = std::make_shared<AuditLogger>(std::move(*file));
    // The shared pointer keeps the logger and its open file alive as long as the sink exists.
    // Capturing a unique_ptr would make the lambda impossible to copy.
    return webshell::install_log_sink([logger](const webshell::LogRecord& record) { logger->record(record); });
}

}  // namespace tarnwick_desktop_lib::diagnostics
