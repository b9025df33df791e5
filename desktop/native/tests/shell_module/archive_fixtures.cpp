#include "archive_fixtures.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/scratch_dir.h"

namespace tarnwick_test {

std::string read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const ArchiveFixtures& archive_fixtures() {
    static ScratchDir* scratch = new ScratchDir();
    static const ArchiveFixtures fixtures = [] {
        ArchiveFixtures made{scratch->path() / "archives", scratch->path() / "outside", {}};
        std::filesystem::create_directories(made.outside);
        const std::string command = std::string(TARNWICK_PYTHON3) + " " + TARNWICK_ARCHIVE_FIXTURES +
                                    "/make_archives.py '" + made.dir.string() + "' '" + made.outside.string() + "'";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("make_archives.py failed");
        }
        made.expected_mongosh = read_whole_file(made.dir / "expected_mongosh");
        return made;
    }();
    return fixtures;
}

}  // namespace tarnwick_test
