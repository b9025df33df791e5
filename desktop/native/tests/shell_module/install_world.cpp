/*
 * Builds the surroundings of an install test and runs command bodies in them. The archives are
 * copied once into a served directory, and the HTTPS server over it starts on first use and is
 * shared by the tests. Each InstallWorld adds its own home directory and App, and its listener
 * records download progress under a mutex. A call spawns the body on the shared task runtime and
 * blocks until the responder delivers the reply.
 */
#include "install_world.h"

#include <cstdio>
#include <fstream>

#include "app_lock/app_lock_state.h"
#include "archive_fixtures.h"
#include "core/task_runtime.h"

namespace tarnwick_test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockedPhc =
    "$argon2id$v=19$m=19456,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$"
    "0Pd5w0iVYlxUsh6QKqBS3fNEcjoq/X6DWSV4vyrq5sM";

// Created on first use and deliberately not destroyed, so the directory object outlives the static
// server that is torn down at exit.
ScratchDir& served() {
    static ScratchDir* dir = [] {
        auto* made = new ScratchDir();
        for (const char* name : {"tgz_nested.tgz", "zip_deflate64.zip", "zip_xz.zip", "zip_bad_crc.zip"}) {
            fs::copy_file(archive_fixtures().dir / name, made->path() / name);
        }
        // The same archive under an upper-case extension, for URLs whose suffix differs only in
        // case.
        fs::copy_file(archive_fixtures().dir / "tgz_nested.tgz", made->path() / "tgz_nested.TGZ");
        return made;
    }();
    return *dir;
}

}  // namespace

fs::path served_dir() { return served().path(); }

LocalHttpsServer& archive_server() {
    static LocalHttpsServer server(served_dir());  // stopped at exit
    return server;
}

std::string sha256_of(const fs::path& file) {
    std::string command = "sha256sum '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    // Holds 64 hex digits and the terminating zero; the scan stops at the space before the file
    // name.
    char digest[65] = {};
    if (pipe == nullptr || std::fscanf(pipe, "%64s", digest) != 1) {
        throw std::runtime_error("sha256sum failed");
    }
    ::pclose(pipe);
    return digest;
}

std::string urls_document(const std::string& url, const std::string& sha256) {
    // The other platforms point at an unused loopback address, so looking up the wrong key does
    // not reach the archive under test.
    webshell::Json other = {{"url", "https://127.0.0.1:1/unused.zip"}, {"sha256", std::string(64, '0')}};
    webshell::Json document = webshell::Json::object();
    document["darwin-x64"] = other;
    document["darwin-arm64"] = other;
    document["win32-x64"] = other;
    document["linux-x64"] = {{"url", url}, {"sha256", sha256}};
    return document.dump(2) + "\n";
}

InstallWorld::InstallWorld(bool locked) {
    if (locked) {
        fs::create_directories(data_dir());
        // The temporary stream closes at the end of the statement, so the hash is on disk before
        // load_app_lock_state runs below.
        std::ofstream(data_dir() / "master_password.hash") << kLockedPhc;
    }
    // Inline delivery runs listeners on the emitting thread, so events sent before a reply are
    // already recorded when call returns.
    auto events = std::make_shared<webshell::EventHub>([](std::function<void()> deliver) { deliver(); });
    std::map<std::string, std::string> env = {{"HOME", (scratch_ / "home").string()},
                                              {"SSL_CERT_FILE", archive_server().ca_file().string()},
                                              {"PATH", "/usr/bin:/bin"}};
    app = std::make_shared<webshell::App>(
        std::make_shared<webshell::GeneratedContext>(),
        webshell::PathResolver(webshell::Environment(env), "com.tarnwick.app", "Tarnwick", "/opt/tarnwick/tarnwick"),
        std::move(events));
    app->state().manage(tarnwick_desktop_lib::app_lock::load_app_lock_state(*app));
    // The listener captures this, so nothing may emit on this hub once the InstallWorld is gone.
    app->events().listen("mongosh-download-progress", [this](const webshell::Json& payload) {
        std::lock_guard<std::mutex> lock(mutex_);
        progress_.push_back(payload);
    });
}

std::vector<webshell::Json> InstallWorld::progress_events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return progress_;
}

CommandReply InstallWorld::call(void (*body)(webshell::Invoke), std::map<std::string, std::string> extra_env) {
    webshell::AppHandle target = app;
    if (!extra_env.empty()) {
        webshell::Environment env = app->paths().environment();
        for (const auto& [name, value] : extra_env) {
            env = env.with(name, value);
        }
        // An aliasing pointer: it refers to the hub inside app but shares ownership of app, so the
        // hub cannot die early. The progress listener therefore hears the second App too.
        auto same_events = std::shared_ptr<webshell::EventHub>(app, &app->events());
        target = std::make_shared<webshell::App>(
            std::make_shared<webshell::GeneratedContext>(),
            webshell::PathResolver(env, "com.tarnwick.app", "Tarnwick", "/opt/tarnwick/tarnwick"), same_events);
        // The second App gets the first one's lock state instead of loading its own.
        target->state().manage(app->try_state<tarnwick_desktop_lib::app_lock::AppLockState>());
    }
    // Shared between this frame and the responder. A body must answer exactly once: a second
    // answer makes set_value throw, and with none the wait below never ends, because this frame
    // keeps the promise alive.
    auto answer = std::make_shared<std::promise<CommandReply>>();
    webshell::Invoke call;
    call.command = "test";
    call.app = target;
    call.responder = webshell::InvokeResponder([answer](bool success, const webshell::Json& value) {
        answer->set_value(CommandReply{success, value});
    });
    auto reply = answer->get_future();
    webshell::TaskRuntime::shared().spawn([body, call = std::move(call)]() mutable { body(std::move(call)); });
    return reply.get();
}

}  // namespace tarnwick_test
