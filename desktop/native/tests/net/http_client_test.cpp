/*
 * Runs the HTTP client against a local HTTPS server and checks what callers get back from a
 * download to a file or to memory. The server, its directory and a 300000-byte payload are made
 * once for the suite and shared, while each test has its own scratch directory for output. A test
 * builds a client that trusts the server's CA, asks for a path whose first part selects the
 * server's behaviour, and then looks at the response or at the stage recorded in the error. The
 * stage tells a failure before the response (Request) from one during the body (Body), a refusal
 * of the response (Handler) and a cancel (Cancelled).
 */
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "net/http_transfers.h"
#include "support/local_https_server.h"
#include "support/scratch_dir.h"

namespace webshell::net {
namespace {

using tarnwick_test::LocalHttpsServer;
using tarnwick_test::ScratchDir;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Leaves the headers empty and the cancel callback unset; tests that need either one build the
// HttpRequest themselves.
HttpRequest req(const std::string& url) {
    HttpRequest request;
    request.url = url;
    return request;
}

class HttpClientTest : public ::testing::Test {
protected:
    // The payload has to be on disk before a request asks for it, and the server is given the
    // directory that holds it, so the directory comes first.
    static void SetUpTestSuite() {
        root_ = new ScratchDir();
        std::string body;
        for (int i = 0; i < 300000; ++i) {
            // Since 7 and 26 share no factor, the text runs through all 26 letters (a, h, o, v, c,
            // ...) before it repeats, so a lost or shifted piece of the body shows up in a
            // comparison.
            body += static_cast<char>('a' + (i * 7) % 26);
        }
        body_ = new std::string(body);
        std::ofstream(root_->path() / "payload.bin", std::ios::binary) << body;
        server_ = new LocalHttpsServer(root_->path());
    }
    static void TearDownTestSuite() {
        // The server goes before the directory it was started with.
        delete server_;
        delete root_;
        delete body_;
    }

    // Replaces the environment in the settings it is given and keeps the rest, so a test can pass
    // its own stall timeout and still trust the server's CA.
    HttpClient trusting_client(HttpClientSettings settings = {}) {
        settings.environment = Environment(std::map<std::string, std::string>{{"SSL_CERT_FILE", server_->ca_file()}});
        return HttpClient(std::move(settings));
    }

    static ScratchDir* root_;
    static std::string* body_;
    static LocalHttpsServer* server_;
    ScratchDir scratch_;
};
ScratchDir* HttpClientTest::root_ = nullptr;
std::string* HttpClientTest::body_ = nullptr;
LocalHttpsServer* HttpClientTest::server_ = nullptr;

TEST_F(HttpClientTest, StreamsTheBodyToAFileWithRisingProgressAndTheAnnouncedLength) {
    std::vector<FileProgress> seen;
    auto head = get_to_file(trusting_client(), req(server_->url("/files/payload.bin")), scratch_ / "out.bin",
                            [&](const FileProgress& p) { seen.push_back(p); });
    ASSERT_TRUE(head.has_value()) << head.error().error.message;
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->content_length, body_->size());
    EXPECT_EQ(read_file(scratch_ / "out.bin"), *body_);
    ASSERT_FALSE(seen.empty());
    for (size_t i = 1; i < seen.size(); ++i) {
        // Strictly greater: a progress report that adds no bytes would fail here.
        EXPECT_GT(seen[i].downloaded, seen[i - 1].downloaded);
    }
    EXPECT_EQ(seen.back().downloaded, body_->size());
    EXPECT_EQ(seen.back().total, body_->size());
}

TEST_F(HttpClientTest, ABodyWithoutContentLengthHasNoAnnouncedLength) {
    // The limit of 1 << 20 is 1048576 bytes, well above the 300000 of the payload, so the bound
    // plays no part here.
    auto response = get_to_memory(trusting_client(), req(server_->url("/nolength/payload.bin")), 1 << 20);
    ASSERT_TRUE(response.has_value()) << response.error().error.message;
    EXPECT_FALSE(response->head.content_length.has_value());
    EXPECT_EQ(response->body, *body_);
}

TEST_F(HttpClientTest, AnErrorStatusLeavesNoFileAndNamesTheStandardPhrase) {
    auto head = get_to_file(trusting_client(), req(server_->url("/status/404")), scratch_ / "out.bin");
    ASSERT_FALSE(head.has_value());
    // The server did answer, so this is a Handler failure, and the output file must not exist
    // afterwards. A body that breaks off midway does leave its partial file, as the truncation
    // test shows.
    EXPECT_EQ(head.error().stage, FailureStage::Handler);
    EXPECT_EQ(head.error().error.message, "HTTP 404 Not Found");
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "out.bin"));
}

TEST_F(HttpClientTest, HttpsRedirectsAreFollowedToTheFinalResponse) {
    auto response = get_to_memory(trusting_client(), req(server_->url("/redirect/redirect/files/payload.bin")), 1 << 20);
    ASSERT_TRUE(response.has_value()) << response.error().error.message;
    EXPECT_EQ(response->head.status, 200);
    // The head carries the address of the last hop, not the one that was asked for.
    EXPECT_EQ(response->head.url, server_->url("/files/payload.bin"));
    EXPECT_EQ(response->body, *body_);
}

// Each case breaks one condition while the others hold: the redirect cases and the plain URL use
// the trusted CA, and the certificate cases ask for a path that works elsewhere. All must end in
// the Request stage with some message.
TEST_F(HttpClientTest, RefusedRequestsFailBeforeAnyResponse) {
    struct Case {
        std::string what;
        std::string url;
        Environment env;
    };
    const Environment trusted(std::map<std::string, std::string>{{"SSL_CERT_FILE", server_->ca_file()}});
    const std::string port = std::to_string(server_->port());
    const Case cases[] = {
        {"redirect to plain http", server_->url("/redirect-http/files/payload.bin"), trusted},
        {"endless redirects", server_->url("/loop"), trusted},
        {"plain http url", "http://127.0.0.1:" + port + "/files/payload.bin", trusted},
        {"untrusted certificate (system bundle only)", server_->url("/files/payload.bin"), Environment()},
        {"certificate directory without our CA", server_->url("/files/payload.bin"),
         Environment(std::map<std::string, std::string>{{"SSL_CERT_DIR", scratch_.path().string()}})},
    };
    for (const auto& c : cases) {
        HttpClientSettings settings;
        settings.environment = c.env;
        std::vector<std::string> chunks;
        auto response = get_to_memory(HttpClient(settings), req(c.url), 1 << 20);
        ASSERT_FALSE(response.has_value()) << c.what;
        EXPECT_EQ(response.error().stage, FailureStage::Request) << c.what;
        EXPECT_FALSE(response.error().error.message.empty()) << c.what;
    }
}

TEST_F(HttpClientTest, ATruncatedBodyFailsInTheBodyStage) {
    auto head = get_to_file(trusting_client(), req(server_->url("/truncated/payload.bin")), scratch_ / "out.bin");
    ASSERT_FALSE(head.has_value());
    EXPECT_EQ(head.error().stage, FailureStage::Body);
    // file_size throws when the file is missing, so this line also needs the partial file to
    // exist.
    EXPECT_LT(std::filesystem::file_size(scratch_ / "out.bin"), body_->size());
}

TEST_F(HttpClientTest, AStalledBodyEndsByTheStallTimeoutOrByCancelling) {
    HttpClientSettings settings;
    // One second keeps the test short; the bound of ten seconds below leaves room for a slow
    // machine.
    settings.stall_timeout = std::chrono::seconds(1);
    auto start = std::chrono::steady_clock::now();
    auto stalled = get_to_memory(trusting_client(settings), req(server_->url("/stall/payload.bin")), 1 << 20);
    ASSERT_FALSE(stalled.has_value());
    EXPECT_EQ(stalled.error().stage, FailureStage::Body);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    // The callback starts to answer true 300 ms from now. The Cancelled stage proves that it ended
    // the transfer, since a stall would have been reported as Body.
    auto cancel_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    HttpRequest request{server_->url("/stall/payload.bin"), {},
                        [cancel_at] { return std::chrono::steady_clock::now() > cancel_at; }};
    auto cancelled = get_to_memory(trusting_client(), request, 1 << 20);
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error().stage, FailureStage::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - cancel_at, std::chrono::seconds(5));
}

TEST_F(HttpClientTest, SendsTheCallersHeadersAndNoEncodingOfItsOwn) {
    HttpRequest request{server_->url("/echo-headers"), {{"X-Tarnwick-Channel", "stable"}}, {}};
    auto response = get_to_memory(trusting_client(), request, 1 << 16);
    ASSERT_TRUE(response.has_value()) << response.error().error.message;
    EXPECT_NE(response->body.find("X-Tarnwick-Channel: stable\n"), std::string::npos) << response->body;
    // The endpoint sends the request headers back as text, so a header that the client added by
    // itself would appear in this body.
    EXPECT_EQ(response->body.find("Accept-Encoding"), std::string::npos) << response->body;
}

TEST_F(HttpClientTest, AMemoryBodyIsBounded) {
    // The payload is 300 times the limit of 1000 bytes; the call must fail instead of handing back
    // a shortened body.
    auto response = get_to_memory(trusting_client(), req(server_->url("/files/payload.bin")), 1000);
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().stage, FailureStage::Handler);
}

}  // namespace
}  // namespace webshell::net
