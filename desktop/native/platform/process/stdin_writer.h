#pragma once
// Writing to a pipe without SIGPIPE, whatever the process-wide disposition.
#include <string_view>

#include "core/error.h"

namespace webshell::process {

// Writes all bytes to fd. A reader that is gone gives an error value: SIGPIPE is
// blocked on the calling thread for the write and a SIGPIPE it raised is
// consumed before the mask is restored.
Status write_all_without_sigpipe(int fd, std::string_view bytes);

}  // namespace webshell::process
