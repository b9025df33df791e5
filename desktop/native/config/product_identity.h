#pragma once
// The product's own name, version and identifier: the same in every build, and
// named by the start-up code, the About box and the fault reports alike.
namespace tarnwick_desktop_lib {

inline constexpr const char* kProductName = "Tarnwick";
inline constexpr const char* kVersion = "1.2.20";
inline constexpr const char* kIdentifier = "com.tarnwick.app";

}  // namespace tarnwick_desktop_lib
