/*
 * Builds a throwaway world in which the supervisor runs against a fake backend, and gives tests
 * the means to steer and observe it. Control goes out through the environment and the control
 * directory's mode file; results come back through log files there, which are parsed anew on each
 * query. Events travel from the app's hub through a SerialExecutor thread into the EventLog, whose
 * waiters are woken on each record. The pkill log, the timing overrides and the reset flag belong
 * to the whole process, so each new world clears the log and the flag.
 */
#include "sidecar/supervisor_fixture.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/timings.h"
#include "sidecar/backend_sweep.h"
#include "app_lock/app_lock_state.h"
#include "sidecar/reset_flag.h"

namespace tarnwick_desktop_lib::testing_support {

namespace {

fs::path make_temp_dir(const std::string& stem) {
    // mkdtemp overwrites the X characters in place, so it needs a writable buffer. Its result
    // points into that same buffer, hence the copy into a path before the string goes out of
    // scope.
    std::string pattern = (fs::temp_directory_path() / (stem + ".XXXXXX")).string();
    char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return fs::path(made);
}

// Before main: the recording pkill goes first on the search path of this test
// process, which the sweep uses, and gets a log of its own.
const fs::path& pkill_log() {
    // Being a function-local static, the directory is made on first use, which is the initialiser
    // below, and the same path then serves the whole process.
    static const fs::path log = make_temp_dir("tarnwick-pkill") / "calls.log";
    return log;
}

// Nothing reads the variable; it exists so that its initialiser runs. The old PATH is kept behind
// the fake directory, so other programs are still found.
[[maybe_unused]] const bool search_path_ready = [] {
    const char* path = std::getenv("PATH");
    std::string value = std::string(FAKE_PKILL_DIR) + ":" + (path != nullptr ? path : "/usr/bin:/bin");
    ::setenv("PATH", value.c_str(), 1);
    ::setenv("FAKE_PKILL_LOG", pkill_log().c_str(), 1);
    return true;
}();

}  // namespace

SerialExecutor::SerialExecutor() {
    // The detached thread captures this and its loop has no exit, so the executor must outlive
    // every use of it.
    std::thread([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return !work_.empty(); });
            auto work = std::move(work_.front());
            work_.pop_front();
            // The lock is released while the work runs. Work that posts more work would otherwise
            // deadlock on the mutex, and other threads could not post meanwhile.
            lock.unlock();
            work();
            lock.lock();
        }
    }).detach();
}

void SerialExecutor::post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        work_.push_back(std::move(work));
    }
    changed_.notify_all();
}

void EventLog::record(const webshell::EventMessage& message) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The time is taken under the lock, so the stored times never run backwards along the
        // list.
        events_.push_back(RecordedEvent{message.name, message.payload, std::chrono::steady_clock::now()});
    }
    changed_.notify_all();
}

std::vector<RecordedEvent> EventLog::all() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so the caller can go through it while new events keep arriving.
    return events_;
}

size_t EventLog::count(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t found = 0;
    for (const auto& event : events_) {
        found += event.name == name ? 1 : 0;
    }
    return found;
}

bool EventLog::wait_for(const std::string& name, size_t wanted, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts from the start of the log, not from the call: with two such events already recorded,
    // wanted = 3 waits for one more, and wanted = 2 returns at once.
    return changed_.wait_for(lock, timeout, [&] {
        size_t found = 0;
        for (const auto& event : events_) {
            found += event.name == name ? 1 : 0;
        }
        return found >= wanted;
    });
}

std::vector<std::string> EventLog::names() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> result;
    for (const auto& event : events_) {
        result.push_back(event.name);
    }
    return result;
}

SupervisorWorld::SupervisorWorld(WorldOptions options) {
    root = make_temp_dir("tarnwick-sidecar");
    executable = root / "bin" / "tarnwick";
    program = root / "bin" / "binaries" / "py_backend";
    control = root / "control";
    config_dir = root / "config" / "com.tarnwick.app";
    fs::create_directories(root / "home");
    fs::create_directories(control);
    fs::create_directories(executable.parent_path());
    if (options.install_backend) {
        install_backend();
    }
    // The app gets this map as its environment. The real HOME is not passed on, and both XDG
    // directories lie under root, so they vanish with it.
    std::map<std::string, std::string> env = {
        {"HOME", (root / "home").string()},
        {"XDG_CONFIG_HOME", (root / "config").string()},
        {"XDG_DATA_HOME", (root / "data").string()},
        {"PATH", std::getenv("PATH")},
        {"FAKE_PKILL_LOG", pkill_log().string()},
        {"FAKE_BACKEND_CONTROL", control.string()},
    };
    // Runs after the defaults, so a test's value replaces a default of the same name.
    for (const auto& [name, value] : options.extra_env) {
        env[name] = value;
    }
    webshell::PathResolver paths(webshell::Environment(env), "com.tarnwick.app", "tarnwick", executable);
    // Deliberately never deleted: the hub's callback holds the bare pointer, and the executor's
    // thread runs until the process ends.
    auto* executor = new SerialExecutor();
    auto hub = std::make_shared<webshell::EventHub>(
        [executor](std::function<void()> work) { executor->post(std::move(work)); });
    app = std::make_shared<webshell::App>(std::make_shared<webshell::GeneratedContext>(), paths, hub);
    state = sidecar::make_shared_app_state();
    app->state().manage<sidecar::AppStateMutex>(state);
    // The sink holds its own shared_ptr to the log, so an event delivered after this world is gone
    // still has a live log to land in.
    app->events().add_sink([log = event_log_](const webshell::EventMessage& message) { log->record(message); });
    auto lock = std::make_shared<app_lock::AppLockState>();
    (*lock->data.lock())->stored_hash = app_lock::StoredHashOn{"$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$aGFzaGhhc2g"};
    app->state().manage(lock);
    // Looks the lock up through the app, so it has to come after manage(lock).
    set_app_locked(false);
    // These act on state outside this object, which an earlier test in the same process may have
    // left set.
    sidecar::reset_in_progress().store(false);
    sidecar::forget_backend_programs();
    clear_recorded_pkill_calls();
}

SupervisorWorld::~SupervisorWorld() {
    // Whatever a test left running is ended; the tasks of this world then find it gone.
    if (auto guard = state->lock()) {
        (*guard)->shutting_down = true;
        (*guard)->termination_requested = true;
        // Dropping the child under the same lock means that whoever takes the lock next sees the
        // flags set and no child.
        if ((*guard)->child) {
            (void)(*guard)->child->kill();
            (*guard)->child.reset();
        }
    }
    // Covers backends that the state no longer holds. The pids come from starts.log under root, so
    // this must run before the directory is removed.
    for (pid_t pid : started_pids()) {
        ::kill(pid, SIGKILL);
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

void SupervisorWorld::install_backend() {
    fs::create_directories(program.parent_path());
    fs::copy_file(FAKE_BACKEND_PATH, program, fs::copy_options::overwrite_existing);
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);  // the start makes it executable
}

void SupervisorWorld::set_app_locked(bool locked) {
    auto lock = app->try_state<app_lock::AppLockState>();
    (*lock->data.lock())->unlocked = !locked;
}

void SupervisorWorld::set_mode(const std::string& mode) {
    // Truncating makes the new mode the first line, which is the one the backend reads. A backend
    // already running keeps the mode it started with.
    std::ofstream out(control / "mode", std::ios::trunc);
    out << mode << "\n";
}

std::vector<std::string> SupervisorWorld::starts() { return read_lines(control / "starts.log"); }

std::vector<pid_t> SupervisorWorld::started_pids() {
    std::vector<pid_t> pids;
    for (const auto& line : starts()) {
        // Takes the text before the first space: "4242 --x APP_CONFIG_DIR=/c" gives 4242. A line
        // that does not begin with a number makes stol throw.
        pids.push_back(static_cast<pid_t>(std::stol(line.substr(0, line.find(' ')))));
    }
    return pids;
}

std::vector<std::chrono::steady_clock::time_point> SupervisorWorld::start_times() {
    std::vector<std::chrono::steady_clock::time_point> times;
    for (const auto& line : read_lines(control / "start_times.log")) {
        // The second field is a steady-clock reading in nanoseconds: "4242 5000000000" becomes the
        // time point 5 s after the clock's epoch, comparable with now() in this process.
        const auto ns = std::chrono::nanoseconds(std::stoll(line.substr(line.find(' ') + 1)));
        times.emplace_back(std::chrono::duration_cast<std::chrono::steady_clock::duration>(ns));
    }
    return times;
}

std::vector<std::string> SupervisorWorld::stdin_lines() { return read_lines(control / "stdin.log"); }

std::vector<std::string> read_lines(const fs::path& file) {
    // A file that does not exist yet gives an empty list, so the log queries can be polled before
    // the first backend start.
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::vector<std::string>> recorded_pkill_calls() {
    std::vector<std::vector<std::string>> calls;
    std::vector<std::string> current;
    // The log holds one argument per line and closes a call with "--": the lines -f, name, -- give
    // the single call {"-f", "name"}. Lines after the last "--" belong to a call not yet complete
    // and are left out.
    for (const auto& line : read_lines(pkill_log())) {
        if (line == "--") {
            calls.push_back(current);
            current.clear();
        } else {
            current.push_back(line);
        }
    }
    return calls;
}

void clear_recorded_pkill_calls() { std::ofstream(pkill_log(), std::ios::trunc).flush(); }

bool process_alive(pid_t pid) {
    // A zombie has ended; only a live process counts.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // For a pid that is gone the file cannot be opened, the loop reads nothing and the answer is
    // false. In "State:\tZ (zombie)" the search from index 6 skips the tab and finds Z.
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("State:", 0) == 0) {
            size_t code = line.find_first_not_of(" \t", 6);
            return code != std::string::npos && line[code] != 'Z' && line[code] != 'X';
        }
    }
    return false;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    // One last check after the deadline: a condition met during the final sleep still counts, and
    // a zero timeout still tests once.
    return condition();
}

// The values go into the shared Timings, so they reach all code in the process that asks it, not
// just one world.
ScopedTimings::ScopedTimings(std::initializer_list<std::pair<std::string_view, std::chrono::milliseconds>> values) {
    for (const auto& [name, value] : values) {
        webshell::Timings::shared().set_override(name, value);
    }
}

ScopedTimings::~ScopedTimings() { webshell::Timings::shared().clear_overrides(); }

}  // namespace tarnwick_desktop_lib::testing_support
