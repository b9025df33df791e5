#pragma once
// Helpers of the fuzz targets.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// A broken promise of the code under fuzzing is a finding, like a crash.
#define FUZZ_CHECK(condition)                                                                    \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);  \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)

// A fresh folder under /tmp for one fuzzing process.
inline std::filesystem::path fuzz_scratch_dir(const char* name) {
    std::string pattern = std::string("/tmp/tarnwick-") + name + ".XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    return pattern;
}
