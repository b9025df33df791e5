#pragma once
// Precedence of semantic versions: major, minor, patch, then a pre-release
// ranks below the release it precedes; build metadata is ignored.
#include <compare>

#include "core/context.h"

namespace webshell::updater {

std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace webshell::updater
