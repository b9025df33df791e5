/*
 * Supplies the surroundings the update tests run in: scratch directories, child processes, a local
 * server, signing keys and an application that records. The server is a child process steered
 * through its directory: routes go in as one JSON file and requests come back as one JSON object a
 * line. Keys and signatures come from running the minisign program and reading the files it
 * leaves. Setup that fails throws, so a test does not go on with half of its surroundings.
 */
#include "updater/support/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace update_test {

namespace {

// The result borrows the strings' buffers, so argv must outlive it and stay unchanged. The closing
// null is what tells the spawn call where the arguments end.
std::vector<char*> c_args(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    return args;
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-update-test-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and pattern
    // holds the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// argv must hold at least the program name. The child inherits this process's environment and
// standard input, while its output and error text are discarded, so the exit status is all a
// caller learns.
int run_program(const std::vector<std::string>& argv) {
    auto args = c_args(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // A child ended by a signal has no exit code, so it gives the same -1 as a failed start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that is missing or cannot be opened reads as an empty string. The readers of call and
// request records rely on this when nothing has been recorded yet.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_file(const std::filesystem::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string base64_encode(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Takes three bytes at a time as one 24-bit number and cuts it into four 6-bit indexes.
    // Writing the test as i + 2 < size avoids the unsigned wrap that size - 2 would have for
    // inputs under two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts to uint8_t come first because char may be signed, and a byte of 0x80 or more
        // would otherwise spread ones over the higher bits.
        uint32_t n = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                     static_cast<uint8_t>(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    // One or two bytes are left over and padded to four characters. "M" is 77, whose top six bits
    // give 19 (T) and whose low two bits give 16 (Q), so the result is "TQ=="; "Ma" gives "TWE=".
    if (size_t rest = bytes.size() - i; rest > 0) {
        uint32_t n = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i]) << 16);
        if (rest == 2) {
            n |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1]) << 8);
        }
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Starts the server and blocks until it prints its port, so a constructed object already has a
// usable origin. The port is chosen by the child and learned through a pipe on its standard
// output.
UpdateServer::UpdateServer() {
    int out[2];
    if (::pipe(out) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> argv = {TARNWICK_TEST_PYTHON3, TARNWICK_UPDATE_SERVER_SCRIPT, dir_.path().string()};
    auto args = c_args(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Unlike run_program this does not search PATH, so the interpreter must be given as a path.
    int error = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    // The parent's write end is closed right after the spawn. While it stayed open, the read loop
    // below would not see end of file if the child died before printing a line.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (error != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start the update server");
    }
    std::string line;
    char c = 0;
    // Reads byte by byte up to the first newline or end of file. A child that exits early leaves
    // an empty or partial line, which the prefix check below turns into an exception.
    while (::read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    ::close(out[0]);
    if (line.rfind("PORT ", 0) != 0) {
        throw std::runtime_error("the update server did not start: " + line);
    }
    // Skips the five characters of "PORT ", so "PORT 43121" gives 43121.
    port_ = std::stoi(line.substr(5));
}

// Waiting after SIGTERM reaps the child and makes sure it has ended before dir_, destroyed after
// this body, removes the directory it works in.
UpdateServer::~UpdateServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

std::string UpdateServer::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

// Adds the route or replaces the one at the same path, then publishes the whole table again.
void UpdateServer::set_route(const std::string& path, const Route& route) {
    routes_[path] = route;
    write_routes();
}

void UpdateServer::clear_routes() {
    routes_.clear();
    write_routes();
}

void UpdateServer::write_routes() {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [path, route] : routes_) {
        nlohmann::json entry = {{"status", route.status}, {"content_type", route.content_type}};
        // A file takes precedence: when both are set, the body is left out of the entry.
        if (route.file) {
            entry["file"] = *route.file;
        } else {
            entry["body"] = route.body;
        }
        if (route.truncate_to) {
            entry["truncate_to"] = *route.truncate_to;
        }
        if (route.no_length) {
            entry["no_length"] = true;
        }
        json[path] = entry;
    }
    // The table is written beside its final name and then renamed over it. Both names are in one
    // directory, so the rename is atomic and a reader gets the old table or the new one, not half
    // of it.
    auto temp = dir_.path() / "routes.json.tmp";
    write_file(temp, json.dump());
    std::filesystem::rename(temp, dir_.path() / "routes.json");
}

// Gives the requests in the order they were logged. A line that is not valid JSON makes parse
// throw.
std::vector<nlohmann::json> UpdateServer::requests() const {
    std::vector<nlohmann::json> result;
    std::istringstream lines(read_file(dir_.path() / "requests.jsonl"));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            result.push_back(nlohmann::json::parse(line));
        }
    }
    return result;
}

MinisignKeys::MinisignKeys(const std::filesystem::path& dir, const std::string& name)
    : public_file_(dir / (name + ".pub")), secret_file_(dir / (name + ".key")) {
    // -W makes a key without a password, so neither this call nor later signing stops at a prompt,
    // and -f overwrites an existing pair of the same name. A missing minisign program gives -1 and
    // ends in the same exception.
    int status = run_program({"minisign", "-G", "-f", "-W", "-p", public_file_.string(), "-s", secret_file_.string()});
    if (status != 0) {
        throw std::runtime_error("minisign -G failed");
    }
}

std::string MinisignKeys::pubkey_setting() const { return base64_encode(read_file(public_file_)); }

// The signature covers the file's bytes as they are now. It is written next to the file, and
// signing the same file again replaces it, so callers keep the returned text.
std::string MinisignKeys::sign(const std::filesystem::path& file, bool legacy, const std::string& trusted_comment) const {
    auto signature_file = file.string() + ".minisig";
    std::vector<std::string> argv = {"minisign", "-S", "-s", secret_file_.string(), "-m", file.string(),
                                     "-x", signature_file, "-t", trusted_comment};
    if (legacy) {
        argv.push_back("-l");
    }
    if (run_program(argv) != 0) {
        throw std::runtime_error("minisign -S failed");
    }
    return read_file(signature_file);
}

std::shared_ptr<RecordingApp> RecordingApp::make(webshell::Environment env, nlohmann::json updater_settings,
                                                 std::string version) {
    auto context = std::make_shared<webshell::GeneratedContext>();
    context->config.product_name = "Tarnwick";
    context->config.identifier = "com.tarnwick.app";
    context->config.version = version;
    context->config.plugins["updater"] = std::move(updater_settings);
    context->package.name = "Tarnwick";
    // The configured version stays as the given text even if it does not parse; the package
    // version is then left at its default.
    if (auto parsed = webshell::SemanticVersion::parse(version)) {
        context->package.version = *parsed;
    }
    webshell::PathResolver paths(env, "com.tarnwick.app", "tarnwick", "/usr/bin/tarnwick");
    // Delivered at once on the emitting thread: the tests have no main loop.
    auto events = std::make_shared<webshell::EventHub>([](std::function<void()> work) { work(); });
    auto app = std::make_shared<RecordingApp>(context, paths, events);
    // The sink holds a weak pointer so that the event hub does not keep the app alive. Events
    // arriving after the app is gone are dropped.
    std::weak_ptr<RecordingApp> weak = app;
    events->add_sink([weak](const webshell::EventMessage& message) {
        if (auto self = weak.lock()) {
            // Events are delivered on the emitting thread, so code that holds mutex_ must not
            // emit: std::mutex cannot be locked twice by one thread.
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->events_.push_back({message.name, message.payload});
        }
    });
    return app;
}

RecordingApp::RecordingApp(std::shared_ptr<const webshell::GeneratedContext> context, webshell::PathResolver paths,
                           std::shared_ptr<webshell::EventHub> events)
    : App(std::move(context), std::move(paths), std::move(events)) {}

// Counts the request and reports success without restarting anything, so the test process carries
// on.
webshell::Status RecordingApp::request_restart() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++restarts_;
    return webshell::ok();
}

int RecordingApp::restarts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return restarts_;
}

// Returns copies in order of arrival, so the caller can inspect them without the lock while more
// events come in.
std::vector<RecordedEvent> RecordingApp::events_named(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<RecordedEvent> result;
    for (const auto& event : events_) {
        if (event.name == name) {
            result.push_back(event);
        }
    }
    return result;
}

std::vector<RecordedEvent> RecordingApp::all_events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

// Starts from the real process environment and changes as little as possible. APPIMAGE is removed
// so that tests started from inside an AppImage behave like others. Without ca_file, SSL_CERT_FILE
// keeps whatever value the process had.
webshell::Environment test_environment(const std::optional<std::filesystem::path>& fake_bin,
                                       const std::optional<std::filesystem::path>& ca_file) {
    webshell::Environment env = webshell::Environment::from_process().without("APPIMAGE");
    std::string path = env.get("PATH").value_or("/usr/bin:/bin");
    if (fake_bin) {
        env = env.with("PATH", fake_bin->string() + ":" + path);
    }
    if (ca_file) {
        env = env.with("SSL_CERT_FILE", ca_file->string());
    }
    return env;
}

}  // namespace update_test
