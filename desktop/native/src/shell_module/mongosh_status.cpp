/*
 * Answers whether mongosh is installed by looking for a file in the app data directory, behind the
 * unlock gate. The probe's outcome does not change the answer: once stat succeeds the result is
 * installed, whether the program ran, hung or could not start.
 */
#include "shell_module/mongosh_status.h"

#include <sys/stat.h>

#include "core/console.h"
#include "shell_module/unlock_gate.h"
#include "shell_module/version_probe.h"

namespace tarnwick_desktop_lib::shell_module {

namespace fs = std::filesystem;

webshell::Result<fs::path> mongosh_dir(const webshell::App& app) {
    auto data = app.paths().app_data_dir();
    if (!data) {
        return webshell::fail(std::string(kDataDirFailed) + ": " + data.error().message);
    }
    return *data / kMongoshDirName;
}

fs::path mongosh_binary_path(const fs::path& dir) { return dir / "mongosh"; }

webshell::Result<BinaryStatus> mongosh_binary_status(const webshell::App& app) {
    if (auto gate = pass_unlock_gate(app); !gate) {
        return std::unexpected(gate.error());
    }
    auto dir = mongosh_dir(app);
    if (!dir) {
        return std::unexpected(dir.error());
    }
    const fs::path binary = mongosh_binary_path(*dir);
    struct stat st{};
    // stat follows links, so a link whose target is gone counts as not installed.
    if (::stat(binary.c_str(), &st) != 0) {
        return BinaryStatus{false, std::nullopt};
    }
    // An error here covers only the pipe and the spawn; a non-zero exit status is not one.
    auto probe = probe_version(binary, app.paths().environment(), webshell::timing(kVersionProbeTimeout));
    if (!probe) {
        make_executable(binary);
    } else if (*probe == ProbeOutcome::TimedOut) {
        webshell::print_line("[WARN] " + binary.string() + " --version did not finish in time; stopped it");
    }
    return BinaryStatus{true, binary};
}

}  // namespace tarnwick_desktop_lib::shell_module
