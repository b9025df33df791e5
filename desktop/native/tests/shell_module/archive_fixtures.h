#pragma once
// The archives of fixtures/archives/make_archives.py, built with the tests.
#include <filesystem>
#include <string>

namespace tarnwick_test {

struct ArchiveFixtures {
    std::filesystem::path dir;      // the archives and expected_mongosh
    std::filesystem::path outside;  // what link entries point at; must stay empty
    std::string expected_mongosh;   // the script inside every good archive
};

const ArchiveFixtures& archive_fixtures();

std::string read_whole_file(const std::filesystem::path& path);

}  // namespace tarnwick_test
