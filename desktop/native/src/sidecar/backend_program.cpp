/*
 * Locates the bundled backend program and prepares it for running. Resolving builds the candidate
 * list, hands it to the leftover sweep and picks one path, which the start and the status query
 * then use. A resolved path is not proof that the program is there, so callers test it with
 * program_exists before making it executable.
 */
#include "sidecar/backend_program.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/console.h"
#include "sidecar/backend_sweep.h"
#include "sidecar/text_decoding.h"

namespace tarnwick_desktop_lib::sidecar {

namespace fs = std::filesystem;

namespace {
const fs::path kProgramBelowDir = fs::path("binaries") / "py_backend";
}  // namespace

std::vector<fs::path> backend_program_candidates(const webshell::App& app) {
    std::vector<fs::path> candidates;
    if (auto resource_dir = app.paths().resource_dir()) {
        candidates.push_back(*resource_dir / kProgramBelowDir);
    }
    const fs::path& executable = app.paths().executable();
    if (!executable.empty() && executable.has_parent_path()) {
        candidates.push_back(executable.parent_path() / kProgramBelowDir);
    }
    return candidates;
}

bool program_exists(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

webshell::Result<fs::path> resolve_backend_program_path(const webshell::App& app) {
    std::vector<fs::path> candidates = backend_program_candidates(app);
    if (candidates.empty()) {
        return webshell::fail(kCouldNotResolveBackendPath);
    }
    // The whole list is remembered, not just the chosen path, so a process started from the other
    // location can be swept too.
    remember_backend_programs(candidates);
    for (const fs::path& candidate : candidates) {
        if (program_exists(candidate)) {
            return candidate;
        }
    }
    // Nothing exists at any candidate. Returning the first one still gives the caller a path to
    // name in its message.
    return candidates.front();
}

void make_executable(const fs::path& path) {
    if (::chmod(path.c_str(), 0755) != 0) {
        webshell::print_line("[WARN] Failed to make " + path_text(path) + " executable: " + std::strerror(errno));
    }
}

// A missing program is an ordinary answer, not an error; this fails only when no candidate path
// could be built.
webshell::Result<webshell::Json> backend_binary_status(const webshell::App& app) {
    auto path = resolve_backend_program_path(app);
    if (!path) {
        return std::unexpected(path.error());
    }
    webshell::Json status = webshell::Json::object();
    if (program_exists(*path)) {
        make_executable(*path);
        status["installed"] = true;
        status["path"] = path_text(*path);
    } else {
        status["installed"] = false;
        status["path"] = nullptr;
    }
    return status;
}

}  // namespace tarnwick_desktop_lib::sidecar
