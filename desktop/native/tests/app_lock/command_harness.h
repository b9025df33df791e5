/*
 * Lets a test run one command body directly and read its answer as a return value, while a
 * process-wide sink gathers log records as text. The answer travels from the responder through a
 * promise to the waiting caller. The log half is independent of that: call installed() before the
 * code whose records are wanted, then take() to fetch and empty the list.
 */
#pragma once
// Calls a command body the way the dispatcher does and waits for its one
// answer; collects the audit records the program writes.
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/invoke.h"
#include "core/log.h"

namespace tarnwick_test {

struct Reply {
    bool success = false;
    webshell::Json value;
    std::string error() const { return success ? std::string("(resolved)") : value.get<std::string>(); }
};

inline Reply call_command(void (*body)(webshell::Invoke), const webshell::AppHandle& app, const char* name,
                          webshell::Json args = webshell::Json::object()) {
    // Shared with the responder, because a body that answers after the 60 s wait has ended still
    // needs a live promise to set.
    auto answer = std::make_shared<std::promise<Reply>>();
    auto future = answer->get_future();
    webshell::Invoke call{.command = name,
                          .args = std::move(args),
                          .window_label = "main",
                          .app = app,
                          .responder = webshell::InvokeResponder([answer](bool success, const webshell::Json& value) {
                              answer->set_value(Reply{success, value});
                          })};
    body(std::move(call));
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        return Reply{false, "(no answer within 60 s)"};
    }
    return future.get();
}

// The one log sink of the test process. Records are kept with their target.
class AuditLog {
public:
    static AuditLog& installed() {
        // Built on first use and never deleted, so the pointer held by the sink stays valid until
        // the process ends.
        static AuditLog* log = [] {
            auto* created = new AuditLog();
            (void)webshell::install_log_sink([created](const webshell::LogRecord& record) {
                std::lock_guard<std::mutex> lock(created->mutex_);
                created->lines_.push_back(std::string(record.target) + " " + std::string(record.message));
            });
            return created;
        }();
        return *log;
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(lines_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace tarnwick_test
