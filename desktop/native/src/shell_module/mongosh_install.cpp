/*
 * Installs mongosh in a fixed order: unlock gate, install ticket, choice of archive for this
 * platform, download to a temporary file, digest check, unpacking, status reply. Nothing is
 * unpacked before its SHA-256 has matched the listed one. The ticket lasts until install_mongosh
 * returns, so no second install shares the temporary file, and its stop flag is consulted for the
 * download, after hashing and after unpacking. DownloadToFile writes the body and reports progress
 * as events.
 */
#include "shell_module/mongosh_install.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "net/http_client.h"
#include "net/status_reason.h"
#include "shell_module/binary_replace.h"
#include "shell_module/file_digest.h"
#include "shell_module/install_coordinator.h"
#include "shell_module/mongosh_extract.h"
#include "shell_module/mongosh_status.h"
#include "shell_module/mongosh_urls.h"
#include "shell_module/unlock_gate.h"

namespace tarnwick_desktop_lib::shell_module {

namespace fs = std::filesystem;
using webshell::fail;
using webshell::Status;

namespace {

// Makes a listed digest comparable with the lower-case text of sha256_file_hex: " AB12 " becomes
// "ab12". Text of blanks only becomes empty, which install_mongosh treats as no digest.
std::string trimmed_lower(std::string_view text) {
    // The cast matters: isspace is undefined for negative char values other than EOF.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Receives the archive into the temporary file, one progress event per chunk.
class DownloadToFile : public webshell::net::ResponseHandler {
public:
    DownloadToFile(webshell::App& app, fs::path path) : app_(app), path_(std::move(path)) {}
    ~DownloadToFile() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    Status on_head(const webshell::net::ResponseHead& head) override {
        // Refused before the file is opened, so an error reply does not truncate or fill it.
        if (!head.is_success()) {
            return fail("Failed to download mongosh: HTTP " + webshell::net::status_with_reason(head.status));
        }
        // Without a stated length the total stays 0, and progress_payload then reports 0 percent
        // while downloaded still grows.
        total_size_ = head.content_length.value_or(0);
        // O_TRUNC drops what an earlier run may have left, so old bytes cannot trail a shorter
        // archive and spoil its digest.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            return fail("Failed to create temporary file: " + errno_message(errno));
        }
        return webshell::ok();
    }

    Status on_chunk(std::span<const char> chunk) override {
        const char* data = chunk.data();
        size_t left = chunk.size();
        while (left > 0) {
            // write may take only part of the data, so the loop continues from where it stopped;
            // after EINTR the same bytes are offered again.
            ssize_t written = ::write(fd_, data, left);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return fail("Failed to write to file: " + errno_message(errno));
            }
            data += written;
            left -= static_cast<size_t>(written);
        }
        downloaded_ += chunk.size();
        (void)app_.events().emit(kProgressEvent, progress_payload(downloaded_, total_size_));
        return webshell::ok();
    }

    Status close_file() {
        // Cleared first, so the destructor does not close the same descriptor number a second
        // time. The result of close is checked because some file systems report a failed write
        // only then.
        const int fd = std::exchange(fd_, -1);
        if (fd >= 0 && ::close(fd) != 0) {
            return fail("Failed to flush file: " + errno_message(errno));
        }
        return webshell::ok();
    }

private:
    webshell::App& app_;
    fs::path path_;
    int fd_ = -1;
    uint64_t total_size_ = 0;
    uint64_t downloaded_ = 0;
};

Status download(webshell::App& app, const std::string& url, const fs::path& temp, const InstallTicket& ticket) {
    webshell::net::HttpClientSettings settings;
    settings.environment = app.paths().environment();
    webshell::net::HttpClient client(settings);
    webshell::net::HttpRequest request;
    request.url = url;
    // Captured by reference: the ticket belongs to install_mongosh and outlives the request.
    request.cancelled = [&ticket] { return ticket.stop_requested(); };
    DownloadToFile handler(app, temp);
    auto head = client.get(request, handler);
    if (!head) {
        using webshell::net::FailureStage;
        switch (head.error().stage) {
            case FailureStage::Request:
                return fail("Failed to download mongosh: " + head.error().error.message);
            case FailureStage::Body:
                return fail("Error while downloading: " + head.error().error.message);
            case FailureStage::Handler:
                // Passed on without a prefix, since the texts made in on_head and on_chunk are
                // already complete.
                return std::unexpected(head.error().error);
            case FailureStage::Cancelled:
                return fail(kInstallStoppedText);
        }
    }
    // Closed here rather than by the destructor, so that a close error fails the install before
    // the file is hashed.
    return handler.close_file();
}

Status unpack(const std::string& url, const fs::path& temp, const fs::path& dir, const fs::path& binary) {
    // Only the ending of the URL decides, and case counts: "a.tgz" is unpacked as a tar archive,
    // while "a.ZIP" and "a.zip?x=1" are unsupported.
    if (url.ends_with(".zip")) {
        return extract_zip(temp, binary);
    }
    if (url.ends_with(".tgz") || url.ends_with(".tar.gz")) {
        return extract_tar_gz(temp, dir, binary);
    }
    return fail("Unsupported archive format: " + url);
}

}  // namespace

webshell::Json progress_payload(uint64_t downloaded, uint64_t total_size) {
    webshell::Json payload = webshell::Json::object();
    // A percentage: 50 of 200 bytes gives 25.0. A total of 0 means unknown and must not be divided
    // by.
    payload["progress"] =
        total_size == 0 ? 0.0 : static_cast<double>(downloaded) / static_cast<double>(total_size) * 100.0;
    payload["total_size"] = total_size;
    payload["downloaded"] = downloaded;
    return payload;
}

webshell::Result<BinaryStatus> install_mongosh(webshell::App& app, std::string_view urls_document) {
    if (auto gate = pass_unlock_gate(app); !gate) {
        return std::unexpected(gate.error());
    }
    // Stays in this local to the end: each return below, failed or not, ends the install through
    // the destructor and wakes a waiting removal.
    auto ticket = InstallCoordinator::shared().begin_install();
    if (!ticket) {
        return std::unexpected(ticket.error());
    }
    auto urls = parse_mongosh_urls(urls_document);
    if (!urls) {
        return fail("Failed to parse mongosh URLs: " + urls.error().message);
    }
    const std::string key = current_platform_key();
    const PlatformArtifact* artifact = urls->find(key);
    if (artifact == nullptr) {
        return fail("Unsupported platform: " + key);
    }
    const std::string expected = trimmed_lower(artifact->sha256);
    if (expected.empty()) {
        // Nothing could be verified, so nothing is fetched.
        return fail("mongosh cannot be installed: this build has no SHA-256 digest for the " + key +
                    " archive \u2014 refusing to download");
    }
    auto dir = mongosh_dir(app);
    if (!dir) {
        return std::unexpected(dir.error());
    }
    std::error_code error;
    fs::create_directories(*dir, error);
    if (error) {
        return fail("Failed to create mongosh directory: " + error.message());
    }
    const fs::path temp = *dir / kDownloadTempName;
    if (auto fetched = download(app, artifact->url, temp, *ticket); !fetched) {
        return std::unexpected(fetched.error());
    }
    auto actual = sha256_file_hex(temp);
    if (!actual) {
        const char* what = actual.error().stage == DigestFailure::Stage::Open ? "Failed to open file for hashing: "
                                                                              : "Failed to read file for hashing: ";
        return fail(what + actual.error().message);
    }
    // A stop may arrive after the download last asked, so it is checked again before the installed
    // binary is touched.
    if (ticket->stop_requested()) {
        fs::remove(temp, error);
        return fail(kInstallStoppedText);
    }
    // Both sides are lower case by now, so plain string comparison is enough.
    if (expected != *actual) {
        fs::remove(temp, error);
        return fail("mongosh checksum verification failed (expected '" + expected + "', got '" + *actual +
                    "') \u2014 refusing to execute");
    }
    const fs::path binary = mongosh_binary_path(*dir);
    Status unpacked = unpack(artifact->url, temp, *dir, binary);
    // Done whether or not the unpacking worked. The outcome is not looked at, so a leftover file
    // does not turn a good install into a failure.
    fs::remove(temp, error);
    if (!unpacked) {
        return std::unexpected(unpacked.error());
    }
    if (ticket->stop_requested()) {
        return fail(kInstallStoppedText);  // the removal waiting for us takes the binary away
    }
    make_executable(binary);
    // Answers with the same status function as check_mongosh_binary, so both commands describe the
    // binary alike.
    return mongosh_binary_status(app);
}

}  // namespace tarnwick_desktop_lib::shell_module
