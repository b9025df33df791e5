/*
 * Writes diagnostic lines to the two standard streams. Both go through write_line under one shared
 * mutex, so text, newline and flush stay together even when the streams share a terminal.
 */
#include "console.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace webshell {
namespace {

std::mutex& console_mutex() {
    static std::mutex mutex;
    return mutex;
}

void write_line(FILE* stream, std::string_view line) {
    std::lock_guard<std::mutex> lock(console_mutex());
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

}  // namespace

void print_line(std::string_view line) { write_line(stdout, line); }
void print_error_line(std::string_view line) { write_line(stderr, line); }

}  // namespace webshell
