/*
 * Writes small shell scripts that stand in for the package tools and reads back what they were
 * asked to do. The scripts and the C++ side share nothing but files in one temporary directory:
 * tests write state files, a script finds them beside itself through $0, and each run appends its
 * arguments to a .calls file named after the script. State can therefore change between two runs
 * without rewriting a script.
 */
#include "updater/support/fake_system.h"

#include <sys/stat.h>

#include <sstream>

namespace update_test {

namespace {

// Absolute paths only: a test may hand the program a PATH holding nothing but the fakes.
constexpr const char* kRecord =
    "D=$(/usr/bin/dirname \"$0\")\n"
    "for a in \"$@\"; do /usr/bin/printf '%s\\n' \"$a\" >> \"$D/$(/usr/bin/basename \"$0\").calls\"; done\n"
    "/usr/bin/printf -- '--\\n' >> \"$D/$(/usr/bin/basename \"$0\").calls\"\n";

// The single quotes keep the shell from expanding the ${...} formats, so $2 is compared literally.
// Without a status file it fails with 1, and a format it does not know gives 2.
constexpr const char* kDpkgQuery =
    "[ -f \"$D/status\" ] || { echo \"dpkg-query: no packages found matching $3\" >&2; exit 1; }\n"
    "case \"$2\" in\n"
    "  '-f=${db:Status-Abbrev}') /bin/cat \"$D/status\" ;;\n"
    "  '-f=${Version}') /bin/cat \"$D/version\" ;;\n"
    "  *) exit 2 ;;\n"
    "esac\n";

// Without pkexec.exit the script becomes the requested command, so a bare apt-get is looked up on
// PATH and the fake one records its own call as well.
constexpr const char* kPkexec =
    "if [ -f \"$D/pkexec.exit\" ]; then\n"
    "  code=$(/bin/cat \"$D/pkexec.exit\")\n"
    "  [ \"$code\" = signal ] && kill -9 $$\n"
    "  exit \"$code\"\n"
    "fi\n"
    "exec \"$@\"\n";

// A present apt-install.exit ends the install before the copy, so the version stays as it was even
// if the file holds 0. The subcommand must be the first argument; anything else exits with 100.
constexpr const char* kAptGet =
    "case \"$1\" in\n"
    "  update) [ -f \"$D/apt-update.exit\" ] && exit $(/bin/cat \"$D/apt-update.exit\"); exit 0 ;;\n"
    "  install)\n"
    "    [ -f \"$D/apt-install.exit\" ] && exit $(/bin/cat \"$D/apt-install.exit\")\n"
    "    [ -f \"$D/apt-install.version\" ] && /bin/cp \"$D/apt-install.version\" \"$D/version\"\n"
    "    exit 0 ;;\n"
    "esac\n"
    "exit 100\n";

// The recording part comes first because it sets D, which the bodies use, and because a body may
// exit early or replace the process.
void write_script(const std::filesystem::path& path, const std::string& body) {
    write_file(path, std::string("#!/bin/sh\n") + kRecord + body);
    ::chmod(path.c_str(), 0755);
}

}  // namespace

FakeSystem::FakeSystem() {
    write_script(dir_ / "dpkg-query", kDpkgQuery);
    write_script(dir_ / "pkexec", kPkexec);
    write_script(dir_ / "apt-get", kAptGet);
}

void FakeSystem::set_package(const std::string& status, const std::string& version) {
    write_file(dir_ / "status", status);
    write_file(dir_ / "version", version);
}

void FakeSystem::remove_pkexec() { std::filesystem::remove(dir_ / "pkexec"); }

void FakeSystem::set(const std::string& file, const std::string& content) { write_file(dir_ / file, content); }

// A program that was not run has no .calls file, which reads as empty text and gives an empty
// result. A call without arguments gives an empty vector. Arguments must not be "--" or contain a
// newline, since lines are the only separators.
std::vector<std::vector<std::string>> FakeSystem::calls(const std::string& program) const {
    std::vector<std::vector<std::string>> result;
    std::istringstream lines(read_file(dir_ / (program + ".calls")));
    std::vector<std::string> current;
    for (std::string line; std::getline(lines, line);) {
        if (line == "--") {
            result.push_back(std::move(current));
            // Puts the moved-from vector back into a known empty state before the next call is
            // collected.
            current.clear();
        } else {
            current.push_back(line);
        }
    }
    return result;
}

std::string FakeSystem::installed_version() const { return read_file(dir_ / "version"); }

}  // namespace update_test
