/*
 * Performs one blocking HTTPS GET through a libcurl easy handle and streams the body to the
 * caller's handler. The get method fills a Transfer on its stack, and libcurl hands it to
 * on_header, on_body and on_progress while curl_easy_perform runs. Headers collect until the first
 * body bytes, when deliver_head passes them on; an empty body gets its head after the transfer. A
 * callback can only tell libcurl to stop, so it leaves the reason in the Transfer, which get reads
 * before libcurl's own code.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace webshell::net {
namespace {

// Big enough that a fast download makes few callbacks, small enough to stream.
constexpr long kReceiveBufferBytes = 256 * 1024;

void init_curl_once() {
    static std::once_flag once;
    // curl_global_init is not thread-safe in every libcurl build, so call_once lets several
    // threads construct clients at the same time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool iequals(std::string_view a, std::string_view b) {
    // The size test has to come first, because std::equal reads as many characters from b as a
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The state one transfer's callbacks share.
struct Transfer {
    CURL* easy = nullptr;
    const HttpRequest* request = nullptr;
    ResponseHandler* handler = nullptr;
    HeaderList headers;       // of the response being received
    bool head_delivered = false;
    std::optional<Error> handler_error;
    bool was_cancelled = false;
    ResponseHead final_head;

    Status deliver_head() {
        // Set before the handler runs, so even a refused head counts as delivered and on_head is
        // not called twice.
        head_delivered = true;
        ResponseHead head;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head.status);
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // libcurl reports -1 for an unknown length; 0 is a real length and is kept.
        if (length >= 0) {
            head.content_length = static_cast<uint64_t>(length);
        }
        char* url = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
        // The URL pointer belongs to the easy handle, so the text is copied into a string that can
        // outlive it.
        head.url = url != nullptr ? url : request->url;
        head.headers = headers;
        final_head = head;
        return handler->on_head(final_head);
    }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        transfer->headers.clear();  // a new response (redirect or interim) begins
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        // Splits at the first colon only: "X-Time: 10:30" plus its CRLF becomes "X-Time" and
        // "10:30", with trim removing the space and line ending. The blank line that closes a
        // header block has no colon and adds nothing.
        transfer->headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                       std::string(trim(line.substr(colon + 1))));
    }
    // Any other count would make libcurl abort the transfer.
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // libcurl discards the bodies of redirects it follows, so the first bytes seen here belong to
    // the final response and its headers are complete.
    if (!transfer->head_delivered) {
        if (auto accepted = transfer->deliver_head(); !accepted) {
            transfer->handler_error = accepted.error();
            return CURL_WRITEFUNC_ERROR;
        }
    }
    if (auto taken = transfer->handler->on_chunk(std::span<const char>(data, bytes)); !taken) {
        transfer->handler_error = taken.error();
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

// A non-zero return makes libcurl abort; the flag lets get tell a cancellation from a network
// failure.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->request->cancelled && transfer->request->cancelled()) {
        transfer->was_cancelled = true;
        return 1;
    }
    return 0;
}

std::string describe(CURLcode code, const char* detail) {
    // The error buffer holds the more specific text but can stay empty, in which case libcurl's
    // general message for the code is used.
    std::string text = detail != nullptr && detail[0] != '\0' ? detail : curl_easy_strerror(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

std::optional<std::string> proxy_from(const Environment& env) {
    // The first non-empty variable wins, so a scheme-specific proxy beats the all_proxy forms and
    // lower case beats upper case within each pair.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        if (auto value = env.get_non_empty(name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::string> no_proxy_from(const Environment& env) {
    if (auto value = env.get_non_empty("no_proxy")) {
        return value;
    }
    return env.get_non_empty("NO_PROXY");
}

}  // namespace

std::optional<std::string_view> ResponseHead::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (iequals(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

HttpClient::HttpClient(HttpClientSettings settings) : settings_(std::move(settings)) { init_curl_once(); }

HttpResult<ResponseHead> HttpClient::get(const HttpRequest& request, ResponseHandler& handler) const {
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        return std::unexpected(HttpFailure{FailureStage::Request, Error("could not create an HTTP transfer")});
    }
    CURL* h = easy.get();
    char detail[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    transfer.easy = h;
    transfer.request = &request;
    transfer.handler = &handler;

    std::unique_ptr<curl_slist, ListDeleter> header_list;
    for (const auto& [name, value] : request.headers) {
        // libcurl reads "Name:" with nothing after it as a request to remove that header; "Name;"
        // sends it with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
        if (grown == nullptr) {
            return std::unexpected(HttpFailure{FailureStage::Request, Error("could not build the request headers")});
        }
        (void)header_list.release();
        // Appending to a non-empty list returns the same head pointer, so ownership is released
        // first; otherwise reset would free the list it is about to hold. If the append fails,
        // header_list still owns the old list and frees it.
        header_list.reset(grown);
    }

    const auto& env = settings_.environment;
    auto cert_file = env.get_non_empty("SSL_CERT_FILE");
    auto cert_dir = env.get_non_empty("SSL_CERT_DIR");
    auto proxy = proxy_from(env);
    auto no_proxy = no_proxy_from(env);

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
    // Keeps libcurl from using signals for time-outs, which would disturb a process with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // With a limit of 0 redirects are not followed, and a 3xx response is returned as the final
    // head.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, settings_.max_redirects > 0 ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, settings_.max_redirects);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Both options are set even when one variable is missing: the null clears libcurl's built-in
    // default, which would otherwise still be trusted beside the chosen file or directory.
    if (cert_file || cert_dir) {
        curl_easy_setopt(h, CURLOPT_CAINFO, cert_file ? cert_file->c_str() : nullptr);
        curl_easy_setopt(h, CURLOPT_CAPATH, cert_dir ? cert_dir->c_str() : nullptr);
    }
    // An empty proxy turns off libcurl's own reading of the process environment.
    curl_easy_setopt(h, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
    if (no_proxy) {
        curl_easy_setopt(h, CURLOPT_NOPROXY, no_proxy->c_str());
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.total_timeout.count()));
    // libcurl takes whole seconds here and 0 would switch the check off, so the value is rounded
    // up and kept at 1 or more: 1500 gives 2499 / 1000 = 2, and 0 gives 1.
    const long stall_seconds = std::max<long>(1, static_cast<long>((settings_.stall_timeout.count() + 999) / 1000));
    // Together with the next option this aborts once the speed has stayed below one byte per
    // second for stall_seconds.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stall_seconds);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    // Progress reporting is off by default, and on_progress would then not be called, leaving
    // cancellation without effect.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);

    CURLcode code = curl_easy_perform(h);
    // Tested before the curl code, which would report a handler's refusal as a mere write error
    // and lose its message.
    if (transfer.handler_error) {
        return std::unexpected(HttpFailure{FailureStage::Handler, *transfer.handler_error});
    }
    if (transfer.was_cancelled) {
        return std::unexpected(HttpFailure{FailureStage::Cancelled, Error("the transfer was cancelled")});
    }
    if (code != CURLE_OK) {
        const FailureStage stage = transfer.head_delivered ? FailureStage::Body : FailureStage::Request;
        return std::unexpected(HttpFailure{stage, Error(describe(code, detail))});
    }
    if (!transfer.head_delivered) {
        // An empty body: the head has not been seen yet.
        if (auto accepted = transfer.deliver_head(); !accepted) {
            return std::unexpected(HttpFailure{FailureStage::Handler, accepted.error()});
        }
    }
    return std::move(transfer.final_head);
}

}  // namespace webshell::net
