/*
 * Performs one blocking GET per call on a fresh libcurl handle. While curl_easy_perform runs,
 * on_body passes each chunk to the caller's sink together with the response head, which is read
 * from the handle at the first chunk and then kept. A sink that refuses a chunk stops the
 * transfer, and its own error is what get() returns. The transport itself holds only the
 * certificate paths.
 */
#include "updater/curl_transport.h"

#include <curl/curl.h>

#include <mutex>

namespace webshell::updater {

namespace {

constexpr long kConnectTimeoutMs = 30000;
// A download with no overall limit still ends when it stalls this long.
constexpr long kStallSeconds = 60;

// Global initialisation must come before the handles; call_once keeps simultaneous first requests
// from running it twice.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lives on the stack of get() and reaches on_body as its user pointer, so it is valid only during
// that call.
struct Transfer {
    CURL* handle = nullptr;
    const BodySink* sink = nullptr;
    HttpResponseHead head;
    bool head_read = false;
    Error sink_error;
    bool sink_failed = false;
};

void read_head(Transfer& transfer) {
    if (transfer.head_read) {
        return;
    }
    transfer.head_read = true;
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    transfer.head.status = status;
    curl_off_t length = -1;
    // libcurl reports -1 when the length is unknown; content_length then stays unset, which
    // differs from a length of 0.
    if (curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
        transfer.head.content_length = static_cast<uint64_t>(length);
    }
    char* content_type = nullptr;
    if (curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK &&
        content_type != nullptr) {
        // The string belongs to the handle and is freed with it, hence the copy.
        transfer.head.content_type = std::string(content_type);
    }
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    read_head(*transfer);
    size_t length = size * count;
    if (auto accepted = (*transfer->sink)(transfer->head, std::string_view(data, length)); !accepted) {
        transfer->sink_error = accepted.error();
        transfer->sink_failed = true;
        return 0;  // aborts the transfer
    }
    return length;
}

// Owns the header list along with the handle, because libcurl does not copy the list and needs it
// until the transfer is over.
struct CurlHandle {
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    ~CurlHandle() {
        curl_slist_free_all(headers);
        if (handle != nullptr) {
            curl_easy_cleanup(handle);
        }
    }
};

}  // namespace

CurlTransport::CurlTransport(std::optional<std::string> ca_file, std::optional<std::string> ca_dir)
    : ca_file_(std::move(ca_file)), ca_dir_(std::move(ca_dir)) {}

Result<HttpResponseHead> CurlTransport::get(const HttpRequest& request, const BodySink& sink) {
    init_curl_once();
    CurlHandle curl;
    if (curl.handle == nullptr) {
        return fail("error sending request for url (" + request.url + "): the HTTP client could not be created");
    }
    for (const auto& [name, value] : request.headers) {
        curl.headers = curl_slist_append(curl.headers, (name + ": " + value).c_str());
    }
    Transfer transfer;
    transfer.handle = curl.handle;
    transfer.sink = &sink;
    char error_text[CURL_ERROR_SIZE] = {};

    CURL* h = curl.handle;
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    // Keeps libcurl from using signals for its timeouts, which would be unsuitable in a program
    // with several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, curl.headers);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "tarnwick-updater");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    if (request.timeout.count() > 0) {
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    }
    // Less than 1 byte per second for 60 seconds ends the transfer, also when the request sets an
    // overall limit.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    if (ca_file_) {
        curl_easy_setopt(h, CURLOPT_CAINFO, ca_file_->c_str());
    }
    if (ca_dir_) {
        curl_easy_setopt(h, CURLOPT_CAPATH, ca_dir_->c_str());
    }

    CURLcode code = curl_easy_perform(h);
    // Checked before the result code: for an aborted transfer libcurl knows only that writing
    // failed, while the sink's error says why.
    if (transfer.sink_failed) {
        return std::unexpected(transfer.sink_error);
    }
    if (code != CURLE_OK) {
        // libcurl does not fill the buffer for every failure, so the general text for the code
        // stands in.
        std::string cause = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));
        return fail("error sending request for url (" + request.url + "): " + cause);
    }
    // A reply without a body may never reach on_body, so its head is read here; otherwise this
    // does nothing.
    read_head(transfer);
    return transfer.head;
}

std::shared_ptr<HttpTransport> make_default_transport(const Environment& env) {
    return std::make_shared<CurlTransport>(env.get_non_empty("SSL_CERT_FILE"), env.get_non_empty("SSL_CERT_DIR"));
}

}  // namespace webshell::updater
