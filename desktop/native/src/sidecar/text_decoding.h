#pragma once
// Bytes from outside (backend output, path names) read as UTF-8, with every
// invalid sequence replaced by U+FFFD.
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick_desktop_lib::sidecar {

std::string lossy_utf8(std::string_view bytes);
std::string path_text(const std::filesystem::path& path);

}  // namespace tarnwick_desktop_lib::sidecar
