// The process entry: prepare the process, then hand over to run().
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "lib/run.h"

namespace {

// A closed standard descriptor would be reused by the next open() and receive
// our log lines; point it at /dev/null instead.
void reopen_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1) {
            int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                dup2(opened, fd);
                close(opened);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Writing to a pipe whose reader is gone must fail with EPIPE, not kill us.
    signal(SIGPIPE, SIG_IGN);
    reopen_closed_standard_descriptors();
    tarnwick_desktop_lib::run(argc, argv);
}
