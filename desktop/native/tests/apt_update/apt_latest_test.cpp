// The newer package version: dpkg fakes and a real HTTPS repository on 127.0.0.1.
#include "apt_update/apt_latest.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "apt_update/package_index.h"
#include "updater/support/fake_system.h"

namespace tarnwick_desktop_lib::apt_update {
namespace {

using update_test::FakeSystem;
using update_test::Route;
using update_test::UpdateServer;

class AptLatest : public ::testing::Test {
protected:
    // Asks with the fixture's own index address; tests of other addresses call apt_latest_version
    // themselves.
    std::optional<AptVersion> latest(const std::string& running) {
        return apt_latest_version(running, env, server.url(kPackageIndexPath), *transport);
    }
    void serve_index(const std::string& index, int status = 200) {
        server.set_route(kPackageIndexPath, Route{.status = status, .body = index, .content_type = "text/plain"});
    }

    // The order of these members matters, as they are built from top to bottom: env needs the
    // fakes and the certificate file of the server, and the transport needs env.
    UpdateServer server;
    FakeSystem fakes;
    webshell::Environment env = update_test::test_environment(fakes.bin(), server.ca_file());
    std::shared_ptr<webshell::updater::HttpTransport> transport = webshell::updater::make_default_transport(env);
};

TEST_F(AptLatest, NewerPackageOnDiskNeedsOnlyARestartAndNoRequest) {
    // The package on disk is already newer than the running program, so the answer is known from
    // dpkg alone and the index is not requested.
    fakes.set_package("ii ", "1.2.21");
    auto version = latest("1.2.20");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->version, "1.2.21");
    EXPECT_FALSE(version->needs_upgrade);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AptLatest, HighestListedVersionAboveTheInstalledOne) {
    fakes.set_package("ii ", "1.2.20");
    // The higher version stands first, so taking the last entry would give 1.2.21 and fail.
    serve_index("Package: tarn-wick\nVersion: 1.2.22\n\nPackage: tarn-wick\nVersion: 1.2.21\n");
    auto version = latest("1.2.20");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->version, "1.2.22");
    EXPECT_TRUE(version->needs_upgrade);
    ASSERT_EQ(server.requests().size(), 1u);
}

TEST_F(AptLatest, ComparesWithTheInstalledVersionWhenThereIsOne) {
    fakes.set_package("ii ", "1.2.22");
    serve_index("Package: tarn-wick\nVersion: 1.2.22\n");
    EXPECT_FALSE(latest("1.2.22")) << "installed and listed are the same";
    // An empty version stands for no installed package. The index still lists 1.2.22, which is
    // above the running 1.2.20.
    fakes.set_package("ii ", "");
    EXPECT_TRUE(latest("1.2.20")) << "no installed version: the running one is the baseline";
}

TEST_F(AptLatest, FailuresReadAsNothing) {
    fakes.set_package("ii ", "1.2.20");
    // Even with status 500 a readable index counts. The 503 below yields nothing because its body
    // lists no package.
    serve_index("Package: tarn-wick\nVersion: 9.9.9\n", 500);
    EXPECT_TRUE(latest("1.2.20")) << "the status is not examined";
    serve_index("<html>Service unavailable</html>", 503);
    EXPECT_FALSE(latest("1.2.20"));
    // No network: a port nothing listens on.
    EXPECT_FALSE(apt_latest_version("1.2.20", env, "https://127.0.0.1:1/apt/dists/stable/main/binary-amd64/Packages",
                                    *transport));
    EXPECT_FALSE(apt_latest_version("1.2.20", env, std::nullopt, *transport));
}

TEST_F(AptLatest, TheIndexRequestIsBoundedByItsTimeOut) {
    fakes.set_package("ii ", "1.2.20");
    // The overrides are shared by the whole process, so they are cleared at the end; otherwise
    // later tests would run with 300 ms as well.
    webshell::Timings::shared().set_override(kIndexTimeout.name, std::chrono::milliseconds(300));
    // A listener that accepts and never answers.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which lets the kernel choose a free one; it is read back after listen to
    // build the URL.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes connections into the backlog without a call to accept, so the client
    // connects and then waits for a TLS answer that does not come.
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::string url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + kPackageIndexPath;
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(apt_latest_version("1.2.20", env, url, *transport));
    auto elapsed = std::chrono::steady_clock::now() - started;
    // Far above the 300 ms limit, so a slow machine passes while an unbounded wait does not.
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    ::close(listener);
    webshell::Timings::shared().clear_overrides();
}

}  // namespace
}  // namespace tarnwick_desktop_lib::apt_update
