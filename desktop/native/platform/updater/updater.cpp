/*
 * Finds a newer release and installs it over the running application image. Updater::build
 * validates the configuration once, check asks the endpoints in turn and returns an Update, and
 * download_and_install fetches, verifies and swaps in its image. Updater and Update share one
 * immutable configuration. The order within the install matters: the new file takes the image's
 * place only after its signature has been verified.
 */
#include "updater/updater.h"

#include "core/context.h"
#include "updater/image_swap.h"
#include "updater/minisign.h"
#include "updater/release_manifest.h"
#include "updater/semver_order.h"

namespace webshell::updater {

namespace {

constexpr long kNoContent = 204;

bool is_success(long status) { return status >= 200 && status < 300; }

}  // namespace

// check relies on what is established here: a transport, at least one endpoint and a version that
// parses. An empty public key is accepted, so such a build can still look for updates, but
// download_and_install refuses to install them.
Result<Updater> Updater::build(UpdaterConfig config) {
    if (!config.transport) {
        return fail("The updater has no HTTP client");
    }
    if (config.settings.endpoints.empty()) {
        return fail("The updater is not configured: no update endpoints are set");
    }
    if (!SemanticVersion::parse(config.current_version)) {
        return fail("The running version is not a semantic version: " + config.current_version);
    }
    if (!config.settings.pubkey.empty()) {
        // A configured key that cannot be read is a broken build; say so before anything is offered.
        if (auto key = parse_public_key_setting(config.settings.pubkey); !key) {
            return std::unexpected(key.error());
        }
    }
    // Shared ownership lets an Update keep the configuration alive after its Updater is gone.
    return Updater(std::make_shared<const UpdaterConfig>(std::move(config)));
}

// The first endpoint with a usable answer decides, even when that answer is "no update". Transport
// errors, bad statuses and invalid manifests only move on to the next one.
Result<std::optional<Update>> Updater::check() const {
    const UpdaterConfig& config = *config_;
    auto running = SemanticVersion::parse(config.current_version);
    Error last_error;
    for (const std::string& endpoint : config.settings.endpoints) {
        HttpRequest request{fill_endpoint(endpoint, config.target, config.arch, config.current_version),
                            config.headers, timing(kCheckTimeout)};
        auto reply = get_to_memory(*config.transport, request);
        if (!reply) {
            last_error = reply.error();
            continue;
        }
        // Must come before the success test: 204 lies within 200 to 299, and its empty body would
        // then fail as a manifest.
        if (reply->head.status == kNoContent) {
            return std::optional<Update>();
        }
        if (!is_success(reply->head.status)) {
            last_error = Error("Update endpoint did not respond with a successful status code: " +
                               std::to_string(reply->head.status));
            continue;
        }
        auto manifest = parse_release_manifest(reply->body, config.target, config.arch);
        if (!manifest) {
            last_error = manifest.error();
            continue;
        }
        // An equal or older version counts as no update: when 1.4.0 is running, neither 1.4.0 nor
        // 1.3.9 is offered. The dereference relies on build having parsed the same text.
        if (compare_versions(manifest->parsed_version, *running) <= 0) {
            return std::optional<Update>();
        }
        Update update;
        update.current_version = config.current_version;
        update.version = manifest->version;
        update.notes = manifest->notes;
        update.pub_date = manifest->pub_date;
        update.raw_json = std::move(manifest->raw);
        update.download_url = manifest->url;
        update.signature = manifest->signature;
        update.config_ = config_;
        return std::optional<Update>(std::move(update));
    }
    // Reached only when each endpoint has failed. As build requires at least one, an error has
    // been recorded; earlier ones are overwritten by the last.
    return std::unexpected(last_error);
}

Status Update::download_and_install(const ChunkProgress& on_chunk) const {
    const UpdaterConfig& config = *config_;
    // Everything that can be refused without the network is refused first.
    if (config.settings.pubkey.empty()) {
        return fail(kNoPublicKeyText);
    }
    auto key = parse_public_key_setting(config.settings.pubkey);
    if (!key) {
        return std::unexpected(key.error());
    }
    auto parsed_signature = parse_signature(signature);
    if (!parsed_signature) {
        return std::unexpected(parsed_signature.error());
    }
    if (!config.image_path) {
        return fail("Failed to replace the application image: APPIMAGE is not set");
    }
    std::error_code error;
    // Resolving symbolic links first makes the temporary file and the swap work on the real image
    // rather than on a link to it.
    std::filesystem::path image = std::filesystem::canonical(*config.image_path, error);
    if (error || !std::filesystem::is_regular_file(image, error)) {
        return fail("Failed to replace the application image: " + config.image_path->string() +
                    " is not a file");
    }
    // This URL comes from the manifest, which was parsed without checking its scheme.
    if (!https_origin(download_url)) {
        return fail("The update's download URL is not an https URL: " + download_url);
    }

    auto temp = SiblingTempFile::create(image);
    if (!temp) {
        return std::unexpected(temp.error());
    }
    HttpRequest request{download_url, config.headers, Duration(0)};
    auto head = config.transport->get(request, [&](const HttpResponseHead& reply, std::string_view chunk) -> Status {
        // Tested before writing, so the body of an error page does not end up in the temporary
        // file.
        if (!is_success(reply.status)) {
            return fail("Download request failed with status code: " + std::to_string(reply.status));
        }
        if (auto written = temp->write(chunk); !written) {
            return written;
        }
        if (on_chunk) {
            on_chunk(chunk.size(), reply.content_length);
        }
        return ok();
    });
    if (!head) {
        return std::unexpected(head.error());
    }
    // A reply without a body may never reach the sink, so the status is tested again here.
    if (!is_success(head->status)) {
        return fail("Download request failed with status code: " + std::to_string(head->status));
    }
    // Possible only when the reply stated a length; otherwise an incomplete file is left for the
    // signature check to refuse.
    if (head->content_length && *head->content_length != temp->size()) {
        return fail("The update download was truncated: received " + std::to_string(temp->size()) + " of " +
                    std::to_string(*head->content_length) + " bytes");
    }
    if (auto synced = temp->sync(); !synced) {
        return synced;
    }
    // The check reopens the file by its path, so it covers the bytes as stored on disk, and it has
    // to follow the last write.
    if (auto verified = verify_minisign_file(*key, *parsed_signature, temp->path()); !verified) {
        return verified;
    }
    using std::filesystem::perms;
    // These bits add up to mode 0755, since the new image must be executable to start.
    return temp->commit(perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                        perms::others_exec);
}

}  // namespace webshell::updater
