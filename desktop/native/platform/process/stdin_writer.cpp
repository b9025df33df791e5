/*
 * Writes a whole buffer while SIGPIPE is blocked on the calling thread, so a vanished reader shows
 * up as EPIPE and the signal merely stays pending.
 */
#include "process/stdin_writer.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace webshell::process {

Status write_all_without_sigpipe(int fd, std::string_view bytes) {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t previous_mask;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &previous_mask);
    // A SIGPIPE already pending before us is not ours to swallow.
    sigset_t pending;
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;

    int error = 0;
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }

    // A second SIGPIPE would merge with one already pending, which is why that case is left alone.
    // The zero timeout makes this a poll: if nothing is pending, sigtimedwait fails with EAGAIN
    // and the loop ends.
    if (error == EPIPE && !was_pending) {
        const timespec no_wait{0, 0};
        while (sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    if (error != 0) {
        return fail(std::strerror(error));
    }
    return ok();
}

}  // namespace webshell::process
