#pragma once
// The backend announces its port in a line such as
// "INFO: Running FastAPI on port 8765."; the port is the fifth word from the marker.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick_desktop_lib::sidecar {

inline constexpr std::string_view kPortMarker = "Running FastAPI on port";

// The announced port, or nothing when the line holds no usable one.
std::optional<uint16_t> port_from_line(std::string_view line);

}  // namespace tarnwick_desktop_lib::sidecar
