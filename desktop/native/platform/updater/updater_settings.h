#pragma once
// The updater's compiled-in settings (the "updater" entry of the facility settings).
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "core/error.h"

namespace webshell::updater {

struct UpdaterSettings {
    // URL templates tried in order; "{{target}}", "{{arch}}" and "{{current_version}}" are filled per request.
    std::vector<std::string> endpoints;
    // Base64 of the minisign public key file; empty means images cannot be verified, so none is installed.
    std::string pubkey;

    static Result<UpdaterSettings> from_json(const nlohmann::json& settings);
};

// Fills the three placeholders of an endpoint template.
std::string fill_endpoint(std::string_view endpoint_template, std::string_view target, std::string_view arch,
                          std::string_view current_version);

// "https://host[:port]" of an https URL, or nothing for any other URL.
std::optional<std::string> https_origin(std::string_view url);

}  // namespace webshell::updater
