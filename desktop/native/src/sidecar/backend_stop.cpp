#include "sidecar/backend_stop.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spawn.h>

#include "core/console.h"

extern char** environ;

namespace tarnwick_desktop_lib::sidecar {

using webshell::print_error_line;
using webshell::print_line;

void kill_lingering_backends() {
    print_line("[INFO] Killing lingering Python backend processes");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char arg0[] = "pkill";
    char arg1[] = "-f";
    char arg2[] = "py_backend";
    char* argv[] = {arg0, arg1, arg2, nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "pkill", &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

void on_termination_signal(const SharedAppState& state) {
    print_line("[INFO] Received termination signal, cleaning up...");
    if (auto guard = state->lock()) {
        (*guard)->shutting_down = true;
        (*guard)->termination_requested = true;
        auto child = std::move((*guard)->child);
        if (child) {
            (void)child->write_stdin("shutdown\n");
            (void)child->kill();
        }
    }
    kill_lingering_backends();
    // _exit: no static destructor may race the GUI thread that is still running.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
}

void cleanup_backend(const webshell::App& app) {
    print_line("[INFO] Cleaning up Python backend...");
    SharedAppState state = try_app_state(app);
    if (!state) {
        print_error_line("[ERROR] State not found during cleanup");
        kill_lingering_backends();
        print_line("[INFO] Python backend cleanup completed");
        return;
    }
    auto guard = state->lock();
    if (!guard) {
        print_error_line("[ERROR] Failed to lock state during cleanup: " + guard.error().message);
        kill_lingering_backends();
        print_line("[INFO] Python backend cleanup completed");
        return;
    }
    if ((*guard)->shutting_down) {
        return;
    }
    (*guard)->shutting_down = true;
    (*guard)->termination_requested = true;
    auto child = std::move((*guard)->child);
    if (child) {
        if (auto killed = child->kill(); killed) {
            print_line("[INFO] Sidecar process terminated successfully");
        } else {
            print_error_line("[ERROR] Failed to terminate sidecar process: " + killed.error().message);
            kill_lingering_backends();
        }
    } else {
        kill_lingering_backends();
    }
    (*guard)->port = 0;
    (*guard)->starting = false;
    guard->unlock();
    print_line("[INFO] Python backend cleanup completed");
}

}  // namespace tarnwick_desktop_lib::sidecar
