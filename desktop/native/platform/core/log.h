#pragma once
// The application's log facility: records with a level, a target and a
// message, handed to the one sink the application installs (the audit log).
// Without a sink records go nowhere.
#include <functional>
#include <string_view>

#include "error.h"

namespace webshell {

enum class LogLevel { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

struct LogRecord {
    LogLevel level;
    std::string_view target;
    std::string_view message;
};

using LogSink = std::function<void(const LogRecord&)>;

// Fails when a sink is already installed.
Status install_log_sink(LogSink sink);
void log(LogLevel level, std::string_view target, std::string_view message);

}  // namespace webshell
