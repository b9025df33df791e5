// Runs one mongosh install from a given URL, for the install rows of scripts/bench.sh.
// usage: mongosh_install_bench URL SHA256 HOME CA_FILE
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

#include "app_lock/app_lock_state.h"
#include "core/app.h"
#include "shell_module/mongosh_install.h"

// Prints only the seconds taken to stdout, so a script can read the number directly; usage and
// error texts go to stderr. The exit code is 2 for a wrong argument count, 1 for a failed install
// and 0 for success.
int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s URL SHA256 HOME CA_FILE\n", argv[0]);
        return 2;
    }
    std::map<std::string, std::string> env = {{"HOME", argv[3]}, {"SSL_CERT_FILE", argv[4]}, {"PATH", "/usr/bin:/bin"}};
    auto events = std::make_shared<webshell::EventHub>([](std::function<void()> deliver) { deliver(); });
    auto app = std::make_shared<webshell::App>(
        std::make_shared<webshell::GeneratedContext>(),
        webshell::PathResolver(webshell::Environment(env), "com.tarnwick.app", "Tarnwick", "/opt/tarnwick/tarnwick"),
        events);
    // The lock state is registered before the install runs on this App.
    app->state().manage(tarnwick_desktop_lib::app_lock::load_app_lock_state(*app));
    webshell::Json artifact = {{"url", argv[1]}, {"sha256", argv[2]}};
    // Each platform key gets the same artifact, so the given URL is used whichever of the four the
    // install looks up.
    webshell::Json document = {{"darwin-x64", artifact}, {"darwin-arm64", artifact}, {"win32-x64", artifact},
                               {"linux-x64", artifact}};
    // The clock starts after the App is built, so setup is not counted.
    const auto start = std::chrono::steady_clock::now();
    auto status = tarnwick_desktop_lib::shell_module::install_mongosh(*app, document.dump(2) + "\n");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!status) {
        std::fprintf(stderr, "%s\n", status.error().message.c_str());
        return 1;
    }
    std::printf("%.3f\n", took.count());
    return 0;
}
