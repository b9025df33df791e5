#include "lib/termination_handler.h"

#include <semaphore.h>
#include <signal.h>

#include <cerrno>
#include <cstring>

#include "core/task_runtime.h"
#include "sidecar/backend_stop.h"

namespace tarnwick_desktop_lib {
namespace {

sem_t termination_semaphore;

// SIGTERM (logout, a service manager) and SIGHUP (a closed terminal) would
// otherwise end the program at once and leave its backend running.
constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};

// sem_post is async-signal-safe; the handler does nothing else.
void on_termination_signal_received(int) { sem_post(&termination_semaphore); }

void ctrl_c_thread(const sidecar::SharedAppState& state) {
    while (sem_wait(&termination_semaphore) != 0) {
        // An interrupted or failed wait: wait again.
    }
    sidecar::on_termination_signal(state);
}

}  // namespace

webshell::Status install_termination_handler(sidecar::SharedAppState state) {
    static bool semaphore_ready = sem_init(&termination_semaphore, 0, 0) == 0;
    if (!semaphore_ready) {
        return webshell::fail(std::strerror(errno));
    }
    struct sigaction action {};
    action.sa_handler = on_termination_signal_received;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal_number : kTerminationSignals) {
        if (sigaction(signal_number, &action, nullptr) != 0) {
            return webshell::fail(std::strerror(errno));
        }
    }
    if (!webshell::spawn_detached_thread("ctrl-c", [state] { ctrl_c_thread(state); })) {
        return webshell::fail("failed to spawn the \"ctrl-c\" thread");
    }
    return webshell::ok();
}

}  // namespace tarnwick_desktop_lib
