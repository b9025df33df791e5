#pragma once
// A small front-end export written by the test into a temporary directory,
// and an independent SHA-256 (the openssl command line) to check hashes with.
#include <filesystem>
#include <map>
#include <string>

namespace assets_test {

class FixtureExport {
public:
    // files: path under the export root -> bytes
    explicit FixtureExport(const std::map<std::string, std::string>& files);
    ~FixtureExport();
    FixtureExport(const FixtureExport&) = delete;
    FixtureExport& operator=(const FixtureExport&) = delete;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

// "'sha256-" + `openssl dgst -sha256 -binary | base64` of text + "'".
std::string openssl_hash_source(const std::string& text);

std::string read_file(const std::filesystem::path& path);

}  // namespace assets_test
