#pragma once
// Reads the compact list format: one statement a line, words separated by
// blanks, "#" starting a comment line, blank lines skipped.
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick_desktop_lib::capabilities {

inline std::vector<std::vector<std::string>> read_list_lines(std::string_view text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream input{std::string(text)};
    for (std::string line; std::getline(input, line);) {
        std::istringstream words(line);
        std::vector<std::string> parts;
        for (std::string word; words >> word;) {
            parts.push_back(word);
        }
        if (!parts.empty() && parts[0][0] != '#') {
            lines.push_back(std::move(parts));
        }
    }
    return lines;
}

}  // namespace tarnwick_desktop_lib::capabilities
