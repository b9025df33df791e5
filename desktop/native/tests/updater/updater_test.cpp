// The updater against a real HTTPS server on 127.0.0.1 with images signed by the real minisign.
#include "updater/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "updater/minisign.h"
#include "updater/support/test_support.h"

namespace webshell::updater {
namespace {

using update_test::MinisignKeys;
using update_test::read_file;
using update_test::Route;
using update_test::TempDir;
using update_test::UpdateServer;
using update_test::write_file;

// The endpoint template from make_updater with linux, x86_64 and 1.2.20 filled in. It must match
// current_version there, or the routes set on it are not the ones requested.
constexpr const char* kCheckPath = "/v1/update/linux/x86_64/1.2.20";

// Gives each test its own server, key pair and installed image. The usual path is to publish a
// manifest with offer, run checked, and then install the update it returns over the image in work.
class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        image = work.path() / "Tarnwick.AppImage";
        write_file(image, "old image");
        ::chmod(image.c_str(), 0755);
        // 300009 bytes, large enough for the download to arrive in several chunks, which the
        // progress test depends on.
        new_image = std::string(300000, 'n') + "new image";
        write_file(server.dir() / "new.AppImage", new_image);
    }

    // The updater trusts the test server through the CA file in its environment and reports itself
    // as 1.2.20. The public key is a parameter so that a test can configure an empty one.
    Updater make_updater(std::string pubkey) {
        UpdaterConfig config;
        config.settings.endpoints = {server.origin() + "/v1/update/{{target}}/{{arch}}/{{current_version}}"};
        config.settings.pubkey = std::move(pubkey);
        config.current_version = "1.2.20";
        config.headers = {{"X-Tarnwick-Channel", "stable"}};
        config.transport = make_default_transport(update_test::test_environment(std::nullopt, server.ca_file()));
        config.image_path = image;
        auto updater = Updater::build(std::move(config));
        EXPECT_TRUE(updater) << updater.error().message;
        return std::move(*updater);
    }

    // Offers 1.2.21 with the image signed as given.
    void offer(const std::string& signature, const Route& download = Route{.file = "new.AppImage"}) {
        // The signature travels inside the manifest as the text of the signature file, while the
        // image is fetched from its own route. Download faults can therefore be set up without
        // touching the check.
        nlohmann::json manifest = {
            {"version", "1.2.21"},
            {"notes", "Faster queries"},
            {"pub_date", "2026-12-01T10:00:00Z"},
            {"platforms",
             {{"linux-x86_64", {{"url", server.url("/download/new.AppImage")}, {"signature", signature}}}}},
            {"tarnwick", {{"mandatory", false}}}};
        server.set_route(kCheckPath, Route{.body = manifest.dump(), .content_type = "application/json"});
        server.set_route("/download/new.AppImage", download);
    }

    // Folds two layers into one: an error fails the test and gives nullopt, and a successful check
    // without an update also gives nullopt. The failure is not fatal, so callers still assert on
    // the value before using it.
    std::optional<Update> checked(Updater& updater) {
        auto update = updater.check();
        EXPECT_TRUE(update) << update.error().message;
        return update ? *update : std::nullopt;
    }

    void expect_old_image_untouched() {
        EXPECT_EQ(read_file(image), "old image");
        // work holds the image alone, so a second entry would be a leftover of the update. Keys
        // and server files live in other directories to keep this count meaningful.
        size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(work.path())) {
            ++entries;
        }
        EXPECT_EQ(entries, 1u) << "no temporary file is left beside the image";
    }

    UpdateServer server;
    TempDir work;
    // Must stay declared before trusted, whose initialiser writes its key files into this
    // directory.
    TempDir keys_dir;
    MinisignKeys trusted{keys_dir.path(), "trusted"};
    std::filesystem::path image;
    std::string new_image;
};

TEST_F(UpdaterTest, CheckFillsTheTemplateAndSendsTheChannelHeader) {
    // Status 204 is the server's answer for no update; the check must succeed with an empty result
    // and not report an error.
    server.set_route(kCheckPath, Route{.status = 204});
    auto updater = make_updater(trusted.pubkey_setting());
    auto update = checked(updater);
    EXPECT_FALSE(update.has_value());
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"], kCheckPath);
    EXPECT_EQ(requests[0]["headers"]["X-Tarnwick-Channel"], "stable");
}

// First takes a newer version and checks that the manifest's fields reach the Update, with unknown
// ones such as tarnwick kept in raw_json. Then versions that are not newer must give no update and
// no error.
TEST_F(UpdaterTest, OffersOnlyANewerVersion) {
    auto updater = make_updater(trusted.pubkey_setting());
    offer(trusted.sign(server.dir() / "new.AppImage"));
    auto update = checked(updater);
    ASSERT_TRUE(update.has_value());
    EXPECT_EQ(update->version, "1.2.21");
    EXPECT_EQ(update->current_version, "1.2.20");
    EXPECT_EQ(update->notes, "Faster queries");
    EXPECT_EQ(update->pub_date, "2026-12-01T10:00:00Z");
    EXPECT_EQ(update->raw_json["tarnwick"]["mandatory"], false);

    for (const char* same_or_older : {"1.2.20", "1.2.19", "1.2.21-beta.1"}) {
        // This manifest has url and signature at the top level instead of under platforms. The
        // placeholder signature does no harm because nothing is downloaded here.
        nlohmann::json manifest = {{"version", same_or_older}, {"url", server.url("/x")}, {"signature", "s"}};
        if (std::string(same_or_older) == "1.2.21-beta.1") {
            manifest["version"] = "1.2.20-beta.1";
        }
        server.set_route(kCheckPath, Route{.body = manifest.dump()});
        EXPECT_FALSE(checked(updater).has_value()) << same_or_older;
    }
}

TEST_F(UpdaterTest, CheckFailuresCarryTheirCause) {
    struct Case {
        Route route;
        const char* expected;
    };
    auto updater = make_updater(trusted.pubkey_setting());
    // The causes are, in order, an error status, a body that is not JSON, a version that does not
    // parse, and a newer release without a build for this platform. The last must be an error and
    // not pass as having no update.
    for (const Case& c : {Case{Route{.status = 500, .body = "oops"}, "successful status code: 500"},
                          Case{Route{.body = "<html>not json</html>"}, "valid release JSON"},
                          Case{Route{.body = R"({"version": "one"})"}, "valid release JSON"},
                          Case{Route{.body = R"({"version": "1.3.0", "platforms": {"windows-x86_64": {}}})"},
                               "no download for linux-x86_64"}}) {
        // Replaces the previous case's answer on the same path, so one updater serves all cases.
        server.set_route(kCheckPath, c.route);
        auto update = updater.check();
        ASSERT_FALSE(update);
        EXPECT_NE(update.error().message.find(c.expected), std::string::npos) << update.error().message;
    }
}

TEST_F(UpdaterTest, UntrustedServerCertificateIsAnError) {
    UpdaterConfig config;
    config.settings.endpoints = {server.origin() + "/v1/update/{{target}}/{{arch}}/{{current_version}}"};
    config.current_version = "1.2.20";
    // Without the CA file the transport has no reason to accept the server's certificate. The
    // build still succeeds, also without a public key, and the failure appears when check
    // connects.
    config.transport = make_default_transport(update_test::test_environment(std::nullopt, std::nullopt));
    auto updater = Updater::build(std::move(config));
    ASSERT_TRUE(updater);
    auto update = updater->check();
    ASSERT_FALSE(update);
    EXPECT_NE(update.error().message.find("error sending request"), std::string::npos) << update.error().message;
}

TEST_F(UpdaterTest, GoodSignatureReplacesTheImageAtomicallyWithProgress) {
    auto updater = make_updater(trusted.pubkey_setting());
    offer(trusted.sign(server.dir() / "new.AppImage"));
    auto update = checked(updater);
    ASSERT_TRUE(update.has_value());
    uint64_t received = 0;
    std::vector<std::optional<uint64_t>> totals;
    // The callback gets the size of each chunk, not a running total, so the test adds them up and
    // compares the sum with the image size.
    auto installed = update->download_and_install([&](uint64_t chunk, std::optional<uint64_t> total) {
        received += chunk;
        totals.push_back(total);
    });
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(read_file(image), new_image);
    struct stat info {};
    ASSERT_EQ(::stat(image.c_str(), &info), 0);
    // The mask drops the file type bits. The image must still be executable after the replacement,
    // with the same 0755 that SetUp gave the old one.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(received, new_image.size());
    ASSERT_GT(totals.size(), 1u) << "one progress call per chunk";
    EXPECT_EQ(totals.front(), new_image.size());
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request["headers"]["X-Tarnwick-Channel"], "stable") << request["path"];
    }
    // One check and one download. The loop above has shown that both carried the configured
    // header, so it is not limited to the check.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(UpdaterTest, DownloadWithoutLengthReportsNoTotal) {
    auto updater = make_updater(trusted.pubkey_setting());
    // Signs in minisign's legacy format, so this test also shows that such a signature is
    // accepted.
    offer(trusted.sign(server.dir() / "new.AppImage", true),
          Route{.file = "new.AppImage", .no_length = true});
    auto update = checked(updater);
    ASSERT_TRUE(update.has_value());
    std::vector<std::optional<uint64_t>> totals;
    ASSERT_TRUE(update->download_and_install([&](uint64_t, std::optional<uint64_t> total) { totals.push_back(total); }));
    ASSERT_FALSE(totals.empty());
    // Without a length the total must be absent on each call, not zero or a guess.
    for (const auto& total : totals) {
        EXPECT_FALSE(total.has_value());
    }
    EXPECT_EQ(read_file(image), new_image);
}

// The name selects the branch that spoils the setup and also becomes the test's suffix, so it may
// hold only letters, digits and underscores. The expected text is searched for inside the error
// message.
struct RefusedCase {
    const char* name;
    const char* expected;
};

// UpdaterTest already derives from Test, so WithParamInterface adds just the parameter.
// TestWithParam would bring in a second Test base.
class UpdaterRefusal : public UpdaterTest, public ::testing::WithParamInterface<RefusedCase> {};

// Starts from a setup that would install and spoils one thing per case. The check must still find
// the update, so the refusal comes from download_and_install and has to leave the old image as it
// was.
TEST_P(UpdaterRefusal, LeavesTheOldImageUntouched) {
    std::string which = GetParam().name;
    std::string pubkey = trusted.pubkey_setting();
    std::string signature = trusted.sign(server.dir() / "new.AppImage", false, "timestamp:1 file:new.AppImage");
    Route download{.file = "new.AppImage"};
    if (which == "bad_signature") {
        std::string flipped = new_image;
        // One n becomes X and the size stays the same, so the signature is what has to catch the
        // change.
        flipped[10] = 'X';
        write_file(server.dir() / "tampered.AppImage", flipped);
        download.file = "tampered.AppImage";
    } else if (which == "wrong_key_id") {
        // The signature is valid for these exact bytes but made with another key pair, so the
        // error must name the key and not the content.
        MinisignKeys stranger(keys_dir.path(), "stranger");
        signature = stranger.sign(server.dir() / "new.AppImage");
    } else if (which == "tampered_trusted_comment") {
        // Eleven characters are swapped for eleven others inside the trusted comment. The
        // signature over the image still holds; the one minisign makes over the comment does not.
        signature.replace(signature.find("timestamp:1"), 11, "timestamp:2");
    } else if (which == "truncated_download") {
        // Stops after 150004 of 300009 bytes. The expected text is the transport's, so the short
        // download is reported as such and not as a bad signature.
        download.truncate_to = new_image.size() / 2;
    } else if (which == "download_status") {
        download = Route{.status = 404, .body = "gone"};
    } else if (which == "no_public_key") {
        // The updater can still be built and can check without a key; installing is what must be
        // refused.
        pubkey = "";
    }
    auto updater = make_updater(pubkey);
    offer(signature, download);
    auto update = checked(updater);
    ASSERT_TRUE(update.has_value());
    auto installed = update->download_and_install({});
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().message.find(GetParam().expected), std::string::npos) << installed.error().message;
    expect_old_image_untouched();
    if (which == "no_public_key") {
        // The single request is the check, which shows that the missing key is noticed before the
        // download starts.
        EXPECT_EQ(server.requests().size(), 1u) << "nothing is downloaded that could not be checked";
    }
}

// Where the message is a named constant the test uses it directly, so rewording it there needs no
// change here. The last argument names each test after its case instead of its index.
INSTANTIATE_TEST_SUITE_P(
    Refusals, UpdaterRefusal,
    ::testing::Values(RefusedCase{"bad_signature", kSignatureMismatchText},
                      RefusedCase{"wrong_key_id", "not with the configured public key"},
                      RefusedCase{"tampered_trusted_comment", kTrustedCommentText},
                      RefusedCase{"truncated_download", "error sending request"},
                      RefusedCase{"download_status", "status code: 404"},
                      RefusedCase{"no_public_key", kNoPublicKeyText}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace webshell::updater
