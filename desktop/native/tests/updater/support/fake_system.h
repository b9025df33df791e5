#pragma once
// Recording fakes of dpkg-query, pkexec and apt-get in a directory put first
// on PATH. Their state lives in files of that directory:
//   status   dpkg's status of tarn-wick ("ii ", "rc "); absent: not known to dpkg
//   version  the installed version
//   pkexec.exit     when present, pkexec exits with it (or kills itself for "signal") without running anything
//   apt-update.exit / apt-install.exit   exit codes of `apt-get update` / `apt-get install`
//   apt-install.version   what `apt-get install` leaves installed
// Calls are recorded one argument a line, each call ended by a "--" line.
#include <filesystem>
#include <string>
#include <vector>

#include "updater/support/test_support.h"

namespace update_test {

class FakeSystem {
public:
    FakeSystem();
    const std::filesystem::path& bin() const { return dir_.path(); }

    void set_package(const std::string& status, const std::string& version);
    void remove_pkexec();
    void set(const std::string& file, const std::string& content);
    // The argument vectors each fake was called with.
    std::vector<std::vector<std::string>> calls(const std::string& program) const;
    std::string installed_version() const;

private:
    TempDir dir_;
};

}  // namespace update_test
