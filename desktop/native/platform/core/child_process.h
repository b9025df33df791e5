#pragma once
// The narrow view of a started child process that state holders keep: its
// standard input and a kill that can never hit a reused process id.
#include <string_view>
#include <sys/types.h>

#include "error.h"

namespace webshell {

class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    virtual pid_t pid() const = 0;
    // Never raises SIGPIPE; a closed pipe is an error value.
    virtual Status write_stdin(std::string_view bytes) = 0;
    virtual Status kill() = 0;
};

}  // namespace webshell
