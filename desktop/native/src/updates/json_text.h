#pragma once
// A text the front-end reads as a string or null.
#include <optional>
#include <string>

#include "core/events.h"

namespace tarnwick_desktop_lib::updates {

inline webshell::Json text_or_null(const std::optional<std::string>& text) {
    return text ? webshell::Json(*text) : webshell::Json(nullptr);
}

}  // namespace tarnwick_desktop_lib::updates
