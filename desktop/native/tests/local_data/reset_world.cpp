/*
 * Runs a reset against an application whose directories lie under a scratch root and whose shell
 * only counts restarts and clearing requests. The world shortens the pauses, builds the app and
 * turns the reset's completion callback into a future. The reset flag, the timings and the audit
 * records belong to the whole process, so two worlds must not be alive at the same time.
 */
#include "local_data/reset_world.h"

#include <fstream>

#include "core/log.h"
#include "core/timings.h"
#include "local_data/path_removal.h"
#include "local_data/reset_local_data.h"
#include "sidecar/reset_flag.h"

namespace tarnwick_test {
namespace {

using namespace std::chrono_literals;
using tarnwick_desktop_lib::local_data::kRemovePause;
using tarnwick_desktop_lib::local_data::kRestartDelay;
using tarnwick_desktop_lib::local_data::kStopSettle;

// A window without state whose operations succeed and do nothing, so a fresh one can be handed out
// on each lookup.
class MainWindow : public webshell::Window {
public:
    std::string label() const override { return "main"; }
    std::vector<std::string> webview_labels() const override { return {"main"}; }
    webshell::Status show() override { return webshell::ok(); }
    webshell::Status set_focus() override { return webshell::ok(); }
    webshell::Status close() override { return webshell::ok(); }
};

// Guards the records, since a reset may log from another thread while a test reads them.
std::mutex audit_mutex;
std::vector<std::string> audit;

void install_audit_sink() {
    // A static local is initialised once per process, so building many worlds installs one sink
    // and each record is stored once.
    static const bool installed = [] {
        return webshell::install_log_sink([](const webshell::LogRecord& record) {
                   if (record.target == "tarnwick_auth") {
                       std::lock_guard<std::mutex> lock(audit_mutex);
                       audit.emplace_back(record.message);
                   }
               })
            .has_value();
    }();
    (void)installed;
}

}  // namespace

std::shared_ptr<webshell::Window> ResetShell::get_window(std::string_view label) const {
    if (label == "main" && has_main_window) {
        return std::make_shared<MainWindow>();
    }
    return nullptr;
}

webshell::Status ResetShell::request_restart() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++restarts_;
    return webshell::ok();
}

void ResetShell::clear_browsing_data(std::function<void(webshell::Status)> done) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++clears_;
    // Signalled before the hold is considered, so a waiting test learns of the request in both
    // cases.
    changed_.notify_all();
    if (hold_clear) {
        held_ = std::move(done);
        return;
    }
    // The callback may carry the reset on to request_restart, which takes the same mutex; calling
    // it with the mutex held could deadlock.
    lock.unlock();
    done(clear_outcome);
}

bool ResetShell::wait_for_clear_request(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate tests the count, so a request made before the wait began is not missed. False
    // means that none came within the limit.
    return changed_.wait_for(lock, limit, [this] { return clears_ > 0; });
}

void ResetShell::release_clear(webshell::Status outcome) {
    std::function<void(webshell::Status)> done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken out under the mutex but called after it is released, for the same reason as in
        // clear_browsing_data. With no held callback nothing happens.
        done = std::move(held_);
    }
    if (done) {
        done(std::move(outcome));
    }
}

int ResetShell::restarts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return restarts_;
}

int ResetShell::clears() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return clears_;
}

// The given identifier shapes only the resolved directories, while the configuration keeps the
// real one; a differing value yields directories the reset must refuse.
ResetWorld::ResetWorld(std::string resolved_identifier) : identifier_(resolved_identifier) {
    install_audit_sink();
    // A completed reset leaves this flag set, and the next one in the same process would be
    // refused.
    tarnwick_desktop_lib::sidecar::reset_in_progress().store(false);
    auto& timings = webshell::Timings::shared();
    timings.set_override(kStopSettle.name, 10ms);
    timings.set_override(kRestartDelay.name, 10ms);
    timings.set_override(kRemovePause.name, 20ms);

    auto context = std::make_shared<webshell::GeneratedContext>();
    context->config.identifier = "com.tarnwick.app";
    context->config.product_name = "Tarnwick";
    webshell::Environment env({{"HOME", (root_ / "home").string()},
                               {"XDG_CONFIG_HOME", config_home().string()},
                               {"XDG_DATA_HOME", data_home().string()},
                               {"XDG_CACHE_HOME", (root_ / "cache").string()}});
    // Events are delivered at once on the thread that emits them, so no loop has to run.
    auto events = std::make_shared<webshell::EventHub>([](std::function<void()> deliver) { deliver(); });
    app_ = std::make_shared<ResetShell>(
        context, webshell::PathResolver(std::move(env), resolved_identifier, "Tarnwick", "/opt/tarnwick/tarnwick"),
        events);
}

ResetWorld::~ResetWorld() {
    tarnwick_desktop_lib::sidecar::reset_in_progress().store(false);
    webshell::Timings::shared().clear_overrides();
}

std::future<webshell::Status> ResetWorld::start() {
    // Shared because std::function needs a copyable callable and a promise can only be moved. The
    // callback must run only once, as a second set_value throws.
    auto finished = std::make_shared<std::promise<webshell::Status>>();
    auto outcome = finished->get_future();
    tarnwick_desktop_lib::local_data::start_reset(
        app_, [finished](webshell::Status status) { finished->set_value(std::move(status)); });
    return outcome;
}

webshell::Status ResetWorld::reset() {
    auto outcome = start();
    // Bounds the wait so that a stuck reset fails the test instead of hanging it; the reset itself
    // is not cancelled.
    if (outcome.wait_for(60s) != std::future_status::ready) {
        return webshell::fail("the reset did not finish in time");
    }
    return outcome.get();
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::vector<std::string> audit_records() {
    // Returns a copy, which the caller can search without holding the mutex.
    std::lock_guard<std::mutex> lock(audit_mutex);
    return audit;
}

}  // namespace tarnwick_test
