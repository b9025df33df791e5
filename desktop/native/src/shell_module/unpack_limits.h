#pragma once
// What one unpack may take. A verified archive is still outside input: its
// headers choose how much a decoder allocates and how much lands on disk, so
// both are bounded. The bounds sit well above what mongosh needs (about
// 300 MiB unpacked; decoders of the usual presets need 64 MiB at the most).
#include <cstdint>
#include <string>

namespace tarnwick_desktop_lib::shell_module {

struct UnpackLimits {
    uint64_t install_bytes = uint64_t{1} << 30;    // all that one unpack writes
    uint64_t decoder_memory = uint64_t{128} << 20;  // one decoder's dictionary or window
};

// "128 MiB", rounded up to whole MiB.
inline std::string mebibytes(uint64_t bytes) {
    return std::to_string(bytes / (uint64_t{1} << 20) + (bytes % (uint64_t{1} << 20) != 0 ? 1 : 0)) + " MiB";
}

}  // namespace tarnwick_desktop_lib::shell_module
