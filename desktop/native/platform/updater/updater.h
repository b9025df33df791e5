#pragma once
// The self-updater for application images: asks the update endpoint for a
// release manifest, and installs an offered image only after its minisign
// signature has been checked against the compiled-in public key.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/error.h"
#include "updater/http_transport.h"
#include "updater/updater_settings.h"

namespace webshell::updater {

inline constexpr TimingKey kCheckTimeout{"updater.check_timeout", std::chrono::seconds(30)};

inline constexpr const char* kNoPublicKeyText =
    "This build has no updater public key (pubkey), so the update's signature cannot be checked and it was not "
    "installed";

struct UpdaterConfig {
    UpdaterSettings settings;
    std::string current_version;
    std::string target = "linux";
    std::string arch = "x86_64";
    HeaderList headers;  // sent with every request: the check and the download
    std::shared_ptr<HttpTransport> transport;
    std::optional<std::filesystem::path> image_path;  // $APPIMAGE: the file an install replaces
};

// Called for every received chunk with its length and the reply's Content-Length.
using ChunkProgress = std::function<void(uint64_t chunk_length, std::optional<uint64_t> content_length)>;

class Update {
public:
    std::string current_version;
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    nlohmann::json raw_json;
    std::string download_url;
    std::string signature;

    // Downloads the image beside the current one, checks its signature and
    // only then swaps it in. On any failure the current image is untouched.
    Status download_and_install(const ChunkProgress& on_chunk) const;

private:
    friend class Updater;
    std::shared_ptr<const UpdaterConfig> config_;
};

class Updater {
public:
    static Result<Updater> build(UpdaterConfig config);
    // Nothing when the endpoint offers no version newer than the running one.
    Result<std::optional<Update>> check() const;

private:
    explicit Updater(std::shared_ptr<const UpdaterConfig> config) : config_(std::move(config)) {}
    std::shared_ptr<const UpdaterConfig> config_;
};

}  // namespace webshell::updater
