#pragma once
// The few UTF-8 rules the app lock needs: strict validation, trimming by the
// Unicode White_Space property and counting code points.
#include <cstddef>
#include <string_view>

namespace tarnwick_desktop_lib::app_lock {

// Rejects overlong forms, surrogates and code points above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// Removes Unicode white space at both ends. The input must be valid UTF-8.
std::string_view trim_unicode_whitespace(std::string_view text);

// Number of Unicode scalar values. The input must be valid UTF-8.
size_t count_code_points(std::string_view text);

}  // namespace tarnwick_desktop_lib::app_lock
