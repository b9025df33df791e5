#pragma once
// SHA-256 of a file, read back in 8192-byte blocks.
#include <filesystem>
#include <functional>
#include <string>

#include "core/error.h"

namespace tarnwick_desktop_lib::shell_module {

struct DigestFailure {
    enum class Stage { Open, Read } stage;
    std::string message;
};

// The 64-character lower-case hexadecimal digest.
std::expected<std::string, DigestFailure> sha256_file_hex(const std::filesystem::path& path);

}  // namespace tarnwick_desktop_lib::shell_module
