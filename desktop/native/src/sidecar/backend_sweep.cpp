/*
 * Ends backend processes for which the application holds no handle, by running pkill against full
 * command lines. Resolving the program path records the candidate paths in a shared list guarded
 * by a mutex; a sweep copies that list, turns it into one regular expression and waits for pkill
 * to finish. Paths must therefore be recorded before a sweep, which does nothing while the list is
 * empty. The outcome of pkill is not passed on, so callers cannot learn whether anything was
 * ended.
 */
#include "sidecar/backend_sweep.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "core/console.h"
#include "sidecar/backend_program.h"

extern char** environ;

namespace tarnwick_desktop_lib::sidecar {

namespace fs = std::filesystem;

namespace {

// Allocated once and never freed, like the list below, so both stay usable for threads still
// running while static objects are destroyed at exit.
std::mutex& known_programs_mutex() {
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

std::vector<fs::path>& known_programs() {
    static auto* paths = new std::vector<fs::path>();
    return *paths;
}

// Puts a backslash before each regex operator so that a path matches only itself. For example,
// "/opt/app-1.2" becomes "/opt/app-1\.2"; unescaped, the dot would match any character.
std::string escape_extended_regex(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (std::string_view(".[]()*+?{}|^$\\").find(c) != std::string_view::npos) {
            escaped.push_back('\\');
        }
        escaped.push_back(c);
    }
    return escaped;
}

}  // namespace

void remember_backend_programs(const std::vector<fs::path>& paths) {
    std::lock_guard<std::mutex> lock(known_programs_mutex());
    for (const fs::path& path : paths) {
        fs::path absolute = path.is_absolute() ? path : fs::absolute(path);
        auto& known = known_programs();
        // Every resolve reports its candidates again, so duplicates are skipped to keep the list
        // and the pattern from growing.
        if (std::find(known.begin(), known.end(), absolute) == known.end()) {
            known.push_back(absolute);
        }
    }
}

void forget_backend_programs() {
    std::lock_guard<std::mutex> lock(known_programs_mutex());
    known_programs().clear();
}

// The pattern has to cover a whole command line: one of the paths, then either nothing or a space
// and arguments. Paths /a/py and /b/py give "(/a/py|/b/py)( .*)?", which matches "/a/py
// --config-path x" but neither "/a/py2" nor "vi /a/py".
std::string sweep_pattern(const std::vector<fs::path>& paths) {
    std::string alternatives;
    for (const fs::path& path : paths) {
        if (!alternatives.empty()) {
            alternatives.push_back('|');
        }
        alternatives += escape_extended_regex(path.native());
    }
    return "(" + alternatives + ")( .*)?";
}

namespace {

void run_sweep() {
    std::vector<fs::path> paths;
    {
        // Copying the list keeps the mutex free while pkill runs.
        std::lock_guard<std::mutex> lock(known_programs_mutex());
        paths = known_programs();
    }
    // An empty list would produce a pattern that names no program, so the sweep must end here.
    if (paths.empty()) {
        return;
    }
    std::string pattern = sweep_pattern(paths);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string arg0 = "pkill";
    std::string arg1 = "-f";
    // With -f the match is made against the full command line, and -x requires all of it to match,
    // which is what the pattern is built for.
    std::string arg2 = "-x";
    char* argv[] = {arg0.data(), arg1.data(), arg2.data(), pattern.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "pkill", &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        // Waiting reaps the child and ensures pkill has finished before the caller goes on; a wait
        // interrupted by a signal is simply repeated.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

void kill_lingering_backends() {
    webshell::print_line("[INFO] Killing lingering Python backend processes");
    run_sweep();
}

void sweep_leftover_backends(const webshell::App& app) {
    (void)resolve_backend_program_path(app);  // records this installation's program paths
    webshell::print_line("[INFO] Ending backend processes left over from an earlier run");
    run_sweep();
}

}  // namespace tarnwick_desktop_lib::sidecar
