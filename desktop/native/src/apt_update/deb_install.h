#pragma once
// Whether this copy runs from the Debian package "tarn-wick", and which
// version of it dpkg has on disk.
#include <optional>
#include <string>

#include "core/environment.h"

namespace tarnwick_desktop_lib::apt_update {

inline constexpr const char* kPackageName = "tarn-wick";

// False for an application image; otherwise true only when dpkg reports the
// package as installed ("ii", or "hi" when it is on hold): a removed but not
// purged package still answers `dpkg-query -W`, and upgrading it would
// reinstall something the user removed.
bool is_deb_install(const webshell::Environment& env);
// An application image, or a Debian install.
bool can_self_install(const webshell::Environment& env);
// `dpkg-query -W -f=${Version} tarn-wick`, trimmed; nothing when it fails or prints nothing.
std::optional<std::string> installed_version(const webshell::Environment& env);

}  // namespace tarnwick_desktop_lib::apt_update
