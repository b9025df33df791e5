#pragma once
// The record the application is built from: configuration, package facts,
// the window icon and the front-end assets. Built once at start-up and read
// only afterwards.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/asset_types.h"

namespace webshell {

struct SemanticVersion {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::string pre_release;
    std::string build;

    static std::optional<SemanticVersion> parse(std::string_view text);
    std::string to_string() const;
    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

struct WindowSettings {
    std::string label;
    bool create = true;
    std::string url;  // a path inside the embedded assets
    std::string title;
    double width = 800.0;
    double height = 600.0;
    std::optional<double> min_width;
    std::optional<double> min_height;
    bool visible = true;
    bool decorations = true;
    bool resizable = true;
};

struct SecuritySettings {
    std::string content_security_policy;
    // Sent instead with the report application's pages (their own origin).
    std::string report_app_policy;
    std::vector<std::string> capabilities;  // capability identifiers
};

struct AppConfiguration {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowSettings> windows;
    SecuritySettings security;
    // Facility name -> its settings, handed to the facility when it starts.
    std::map<std::string, nlohmann::json> plugins;
};

struct PackageMetadata {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct Icon {
    std::span<const uint8_t> rgba;  // rows from the top, 4 bytes a pixel
    uint32_t width = 0;
    uint32_t height = 0;
};

// How the shell reads the front-end's files. The embedded asset table is one.
// Every operation compares paths byte for byte: no "/" is added, no case is
// folded and no escape is decoded here; the shell's request rules do that.
class AssetProvider {
public:
    virtual ~AssetProvider() = default;
    // A set-up hook the shell calls once before it serves anything.
    virtual void prepare_assets() const {}
    // The decoded bytes of an asset path (a fresh buffer), or nothing for an
    // unknown path or a stream that does not decode.
    virtual std::optional<std::vector<uint8_t>> get_embedded_asset(std::string_view path) const = 0;
    // Every entry in slot order, with its stored (compressed) stream.
    virtual std::span<const AssetEntry> iter_embedded_assets() const = 0;
    // The shared script hashes, then the page's own when the path is a page.
    virtual CspHashSequence csp_hashes_for_page(std::string_view page_path) const = 0;
};

// Checks the page's calls of the shell's facility commands. Filled by the
// capability tables; without one every facility command is refused.
class PermissionChecker {
public:
    virtual ~PermissionChecker() = default;
    virtual bool allows(std::string_view window_label, std::string_view facility_command) const = 0;
};

struct GeneratedContext {
    AppConfiguration config;
    PackageMetadata package;
    std::shared_ptr<const AssetProvider> assets;
    Icon default_window_icon;
    std::shared_ptr<const PermissionChecker> permissions;
};

}  // namespace webshell
