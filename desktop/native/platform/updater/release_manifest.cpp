/*
 * Turns the update endpoint's JSON reply into a ReleaseManifest for one platform. Version, url and
 * signature are required, while notes and date are optional. Nothing is downloaded or verified
 * here; the signature is carried along as text.
 */
#include "updater/release_manifest.h"

namespace webshell::updater {

namespace {

std::unexpected<Error> invalid(std::string_view cause) {
    return fail("Could not fetch a valid release JSON from the remote: " + std::string(cause));
}

// A missing key and a value of another type look the same to the caller, so a numeric "notes" is
// ignored while a numeric "version" is reported as missing.
std::optional<std::string> text_at(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

}  // namespace

Result<ReleaseManifest> parse_release_manifest(std::string_view body, std::string_view target, std::string_view arch) {
    // The last argument turns exceptions off, so bad JSON yields a discarded value that the next
    // line tests.
    nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return invalid("the reply is not a JSON object");
    }
    ReleaseManifest manifest;
    auto version = text_at(json, "version");
    if (!version) {
        return invalid("\"version\" is missing");
    }
    std::string_view version_text = *version;
    // One leading 'v' is dropped, so "v1.2.3" is stored and compared as "1.2.3".
    if (version_text.starts_with('v')) {
        version_text.remove_prefix(1);
    }
    auto parsed = SemanticVersion::parse(version_text);
    if (!parsed) {
        return invalid("\"version\" is not a semantic version: " + *version);
    }
    manifest.version = std::string(version_text);
    manifest.parsed_version = *parsed;
    manifest.notes = text_at(json, "notes");
    manifest.pub_date = text_at(json, "pub_date");

    const std::string platform_key = std::string(target) + "-" + std::string(arch);
    const nlohmann::json* download = &json;
    // Once "platforms" exists, only its entry counts: a missing platform is an error and the
    // top-level url is not used instead.
    if (auto platforms = json.find("platforms"); platforms != json.end()) {
        if (!platforms->is_object()) {
            return invalid("\"platforms\" is not an object");
        }
        auto entry = platforms->find(platform_key);
        if (entry == platforms->end() || !entry->is_object()) {
            return invalid("the manifest has no download for " + platform_key);
        }
        download = &*entry;
    }
    auto url = text_at(*download, "url");
    auto signature = text_at(*download, "signature");
    if (!url || !signature) {
        return invalid("the download for " + platform_key + " lacks \"url\" or \"signature\"");
    }
    manifest.url = *url;
    manifest.signature = *signature;
    // The move comes last because download points into json until url and signature have been
    // copied out.
    manifest.raw = std::move(json);
    return manifest;
}

}  // namespace webshell::updater
