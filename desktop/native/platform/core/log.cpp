/*
 * Keeps one process-wide log sink behind a mutex and passes records to it on the thread that logs.
 */
#include "log.h"

#include <memory>
#include <mutex>

namespace webshell {
namespace {

std::mutex& sink_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Leaked on purpose: records may arrive from threads that outlive main().
std::shared_ptr<LogSink>& sink_slot() {
    static auto* slot = new std::shared_ptr<LogSink>();
    return *slot;
}

}  // namespace

Status install_log_sink(LogSink sink) {
    std::lock_guard<std::mutex> lock(sink_mutex());
    if (sink_slot()) {
        return fail("a logger is already installed");
    }
    // Even an empty function fills the slot: later installs fail and records are dropped.
    sink_slot() = std::make_shared<LogSink>(std::move(sink));
    return ok();
}

void log(LogLevel level, std::string_view target, std::string_view message) {
    std::shared_ptr<LogSink> sink;
    {
        std::lock_guard<std::mutex> lock(sink_mutex());
        // The copy lets the sink run without the lock, so a sink that itself logs does not
        // deadlock here.
        sink = sink_slot();
    }
    if (sink && *sink) {
        (*sink)(LogRecord{level, target, message});
    }
}

}  // namespace webshell
