#pragma once
// The two ends every decompressor of the unpackers works between: a source
// it pulls compressed bytes from and a sink it pushes decompressed bytes to.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "core/error.h"

namespace tarnwick_desktop_lib::shell_module {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills up to buffer.size() bytes; 0 at the end of the data.
    virtual webshell::Result<size_t> read(std::span<unsigned char> buffer) = 0;
};

using ByteSink = std::function<webshell::Status(std::span<const unsigned char>)>;

}  // namespace tarnwick_desktop_lib::shell_module
