#pragma once
// What the About dialog shows. Every field is optional; an absent one is left out.
#include <optional>
#include <string>
#include <vector>

namespace webshell {

struct AboutMetadata {
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::optional<std::string> short_version;
    std::optional<std::vector<std::string>> authors;
    std::optional<std::string> comments;
    std::optional<std::string> copyright;
    std::optional<std::string> license;
    std::optional<std::string> website;
    std::optional<std::string> website_label;
    std::optional<std::string> credits;
    std::optional<std::string> icon_name;  // a themed icon name; none shows the application icon
    friend bool operator==(const AboutMetadata&, const AboutMetadata&) = default;
};

}  // namespace webshell
