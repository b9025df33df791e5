#pragma once
// The application image's desktop entry, rewritten to start the image file.
#include <string>
#include <string_view>

namespace tarnwick_desktop_lib::desktop_integration {

// "Exec=" and the image path as one quoted argument, then " %U". The path may
// hold any bytes: invalid UTF-8 shows as U+FFFD, and a line break cannot end
// the line early.
std::string appimage_exec_line(std::string_view image_path);

// The installed entry's text: every "Exec=" line starts the image (an action's
// line keeps its own arguments), "NoDisplay=" lines are dropped, LF line ends
// only, and an "Exec=" line is appended when the source had none.
std::string rewrite_appimage_entry(std::string_view source, std::string_view image_path);

}  // namespace tarnwick_desktop_lib::desktop_integration
