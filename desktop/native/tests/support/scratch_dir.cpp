/*
 * Creates a uniquely named directory under the system's temporary path and deletes it recursively
 * on destruction, where a failed removal is ignored instead of thrown.
 */
#include "support/scratch_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace tarnwick_test {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-test.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace tarnwick_test
