#pragma once
// Diagnostic lines on standard output and standard error. Each call writes one
// whole line and flushes, so lines from several threads never interleave and
// a reader on a pipe sees them at once.
#include <string_view>

namespace webshell {

void print_line(std::string_view line);
void print_error_line(std::string_view line);

}  // namespace webshell
