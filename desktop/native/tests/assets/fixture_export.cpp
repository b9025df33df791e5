/*
 * Supplies the asset tests with an export directory filled from a map, a whole-file reader and a
 * hash computed outside the code under test. The directory lives as long as its FixtureExport
 * object. Hashing goes through a temporary file and a shell pipeline, so openssl and base64 must
 * be on PATH. Failures to create temporary files are reported to the running test instead of
 * thrown.
 */
#include "assets/fixture_export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace assets_test {

namespace fs = std::filesystem;

FixtureExport::FixtureExport(const std::map<std::string, std::string>& files) {
    std::string pattern = (fs::temp_directory_path() / "tarnwick-export-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real directory name
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
        // root_ stays empty here, which tells the destructor that there is nothing to remove.
        return;
    }
    root_ = pattern;
    for (const auto& [relative, bytes] : files) {
        fs::path path = root_ / relative;
        // A file such as reports/viewer.html needs its directory first, since opening a stream
        // does not create one.
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

FixtureExport::~FixtureExport() {
    // Passing an error code keeps remove_all from throwing on a file system error, which in a
    // destructor would end the program.
    std::error_code ignored;
    if (!root_.empty()) {
        fs::remove_all(root_, ignored);
    }
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string openssl_hash_source(const std::string& text) {
    std::string pattern = (fs::temp_directory_path() / "tarnwick-script-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        ADD_FAILURE() << "mkstemp failed";
        return {};
    }
    ::close(fd);
    {
        // The inner scope closes the stream, so the bytes are on disk before openssl opens the
        // file.
        std::ofstream out(pattern, std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    std::string command = "openssl dgst -sha256 -binary '" + pattern + "' | base64";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[256];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    if (pipe != nullptr) {
        ::pclose(pipe);
    }
    fs::remove(pattern);
    // base64 ends its output with a line break, which must not end up inside the quoted source.
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    return "'sha256-" + output + "'";
}

}  // namespace assets_test
