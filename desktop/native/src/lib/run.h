#pragma once

namespace tarnwick_desktop_lib {

// The process entry's only call. Never returns.
[[noreturn]] void run(int argc, char** argv);

}  // namespace tarnwick_desktop_lib
