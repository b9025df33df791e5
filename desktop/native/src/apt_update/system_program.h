#pragma once
// Runs a system program found through the snapshot's PATH, with a fixed
// argument vector (never through a shell of ours) and the snapshot as its
// environment, and waits for it.
#include <optional>
#include <string>
#include <vector>

#include "core/environment.h"
#include "core/error.h"

namespace tarnwick_desktop_lib::apt_update {

struct ProgramExit {
    std::optional<int> code;  // nothing when a signal ended it
    std::string output;       // standard output, when captured
};

// The first executable "name" in the PATH directories of env.
std::optional<std::string> find_program(const std::string& name, const webshell::Environment& env);

// Captures standard output; standard input and error go to /dev/null.
webshell::Result<ProgramExit> run_capturing(const std::string& name, const std::vector<std::string>& args,
                                            const webshell::Environment& env);
// Inherits the program's standard input, output and error.
webshell::Result<ProgramExit> run_inheriting(const std::string& name, const std::vector<std::string>& args,
                                             const webshell::Environment& env);

}  // namespace tarnwick_desktop_lib::apt_update
