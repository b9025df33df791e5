#pragma once
// A world for the supervisor's tests: a temporary root with a HOME, XDG
// directories, an installed test backend beside a pretend executable, a
// control directory for the test backend, a plain webshell::App whose events
// are delivered in order on a thread of their own, and a recording pkill
// first on the search path.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app.h"
#include "core/events.h"
#include "sidecar/app_state.h"

namespace tarnwick_desktop_lib::testing_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs posted work in order on one thread, as the main loop would.
// Never destroyed: tasks of a finished test may still emit into it.
class SerialExecutor {
public:
    SerialExecutor();
    void post(std::function<void()> work);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> work_;
};

struct RecordedEvent {
    std::string name;
    webshell::Json payload;
    std::chrono::steady_clock::time_point at;
};

class EventLog {
public:
    void record(const webshell::EventMessage& message);
    std::vector<RecordedEvent> all();
    // Waits until count events named name have arrived; true when they did.
    // The limit is one only a fault reaches: the sanitizer trees on two busy cores are slow.
    bool wait_for(const std::string& name, size_t count = 1, std::chrono::milliseconds timeout = 60s);
    size_t count(const std::string& name);
    std::vector<std::string> names();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RecordedEvent> events_;
};

struct WorldOptions {
    bool install_backend = true;
    std::map<std::string, std::string> extra_env;
};

class SupervisorWorld {
public:
    explicit SupervisorWorld(WorldOptions options = {});
    ~SupervisorWorld();

    fs::path root;
    fs::path executable;      // root/bin/tarnwick (never run)
    fs::path program;         // root/bin/binaries/py_backend
    fs::path control;         // the test backend's control directory
    fs::path config_dir;      // where the backend's configuration directory must appear
    webshell::AppHandle app;
    sidecar::SharedAppState state;

private:
    std::shared_ptr<EventLog> event_log_ = std::make_shared<EventLog>();

public:
    EventLog& events = *event_log_;

    // The test backend's behaviour for its next starts (see fake_backend.cpp).
    void set_mode(const std::string& mode);
    void install_backend();
    // The world's app lock (on, and unlocked until a test locks it): the supervisor's
    // commands pass the real unlock gate.
    void set_app_locked(bool locked);
    // "{pid} {args...}" lines of the test backend's starts.
    std::vector<std::string> starts();
    std::vector<pid_t> started_pids();
    // When each start of the test backend began running, on this process's steady clock.
    std::vector<std::chrono::steady_clock::time_point> start_times();
    std::vector<std::string> stdin_lines();
};

// The whole command lines the recording pkill was called with, one vector of arguments each.
std::vector<std::vector<std::string>> recorded_pkill_calls();
void clear_recorded_pkill_calls();

bool process_alive(pid_t pid);
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 60s);
std::vector<std::string> read_lines(const fs::path& file);

// Applies timing overrides for the life of the object.
class ScopedTimings {
public:
    ScopedTimings(std::initializer_list<std::pair<std::string_view, std::chrono::milliseconds>> values);
    ~ScopedTimings();
};

}  // namespace tarnwick_desktop_lib::testing_support
