/*
 * Reads the expected script once, on the first call, and hands each later caller the same
 * read-only object; a file that cannot be opened reads as an empty string.
 */
#include "archive_fixtures.h"

#include <fstream>
#include <sstream>


namespace tarnwick_test {

std::string read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const ArchiveFixtures& archive_fixtures() {
    static const ArchiveFixtures fixtures{TARNWICK_ARCHIVE_DIR, TARNWICK_ARCHIVE_OUTSIDE,
                                          read_whole_file(std::filesystem::path(TARNWICK_ARCHIVE_DIR) / "expected_mongosh")};
    return fixtures;
}

}  // namespace tarnwick_test
