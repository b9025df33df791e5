// install_update on the image road (real HTTPS, real minisign) and the Debian road (recording fakes).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "updates/update_check.h"
#include "updates/update_commands.h"
#include "updates/update_fixture.h"
#include "updates/update_state.h"

namespace tarnwick_desktop_lib::updates {
namespace {

using UpdateInstall = UpdateFixture;

// No check runs before the install, so install_update has to find the update by itself. The
// missing answer is part of the contract: success shows only in the restart count and the replaced
// file.
TEST_F(UpdateInstall, SignedImageReplacesTheOldOneAndRestarts) {
    make_app(Install::Image);
    offer();
    auto reply = invoke(install_update, "install_update");
    EXPECT_FALSE(reply.answered) << "a successful install never answers: the program restarts";
    EXPECT_EQ(app->restarts(), 1);
    EXPECT_EQ(update_test::read_file(image), new_image);
    struct stat info {};
    ASSERT_EQ(::stat(image.c_str(), &info), 0);
    // SetUp gave the old image mode 0755. The new file must be executable too, or the restart
    // could not run it. The mask drops the file type bits.
    EXPECT_EQ(info.st_mode & 0777, 0755u);

    auto progress = app->events_named("desktop-update-progress");
    ASSERT_GT(progress.size(), 1u);
    // Starting at zero with a strict comparison also rules out an opening event that reports no
    // bytes, and a repeated total.
    uint64_t previous = 0;
    for (const auto& event : progress) {
        ASSERT_EQ(event.payload.size(), 2u);
        uint64_t downloaded = event.payload["downloaded"].get<uint64_t>();
        EXPECT_GT(downloaded, previous) << "cumulative";
        previous = downloaded;
        EXPECT_EQ(event.payload["total"], new_image.size());
    }
    EXPECT_EQ(previous, new_image.size());
    EXPECT_EQ(offered_update(*app), std::nullopt) << "installing neither reads nor changes the offer";
}

// The signature has to be checked before the image is touched: the old content is still there
// after the refusal, and a valid signature by the wrong key is not enough.
TEST_F(UpdateInstall, ImageSignedByAnotherKeyIsRefusedAndNothingRestarts) {
    make_app(Install::Image);
    offer(webshell::Json::object(), false);
    auto reply = invoke(install_update, "install_update");
    ASSERT_TRUE(reply.answered);
    EXPECT_FALSE(reply.success);
    EXPECT_NE(reply.value.get<std::string>().find("minisign signature"), std::string::npos) << reply.value;
    EXPECT_EQ(update_test::read_file(image), "old image");
    EXPECT_EQ(app->restarts(), 0);
}

TEST_F(UpdateInstall, NoImageUpdateOnOffer) {
    make_app(Install::Image);
    offer_nothing();
    auto reply = invoke(install_update, "install_update");
    EXPECT_EQ(reply.value, "No update is available.");
    EXPECT_EQ(app->restarts(), 0);
}

// An update is on offer, so the refusal comes from the kind of install and not from a lack of
// something newer.
TEST_F(UpdateInstall, OtherInstallsUseTheDownloadPage) {
    make_app(Install::Plain);
    offer();
    EXPECT_EQ(invoke(install_update, "install_update").value,
              "This installation updates via the download page, not in-app.");
    fakes.set_package("rc ", "1.2.20");
    EXPECT_EQ(invoke(install_update, "install_update").value,
              "This installation updates via the download page, not in-app.")
        << "a removed package is not upgraded back";
    EXPECT_TRUE(fakes.calls("pkexec").empty());
    EXPECT_EQ(app->restarts(), 0);
}

TEST_F(UpdateInstall, DebianWithNothingNewer) {
    make_app(Install::Debian);
    // The index holds the version already installed. Equal is not newer, so the user must not be
    // asked for a password.
    serve_index("Package: tarn-wick\nVersion: 1.2.20\n");
    EXPECT_EQ(invoke(install_update, "install_update").value, "No update is available.");
    EXPECT_TRUE(fakes.calls("pkexec").empty());
}

TEST_F(UpdateInstall, DebianNewerPackageOnDiskRestartsWithoutPkexec) {
    make_app(Install::Debian);
    // Must follow make_app, which sets 1.2.20 as the installed package. The app still runs as
    // 1.2.20 while 1.2.21 is on disk, as after an upgrade made outside it, so a restart is enough
    // and no index is served.
    fakes.set_package("ii ", "1.2.21");
    auto reply = invoke(install_update, "install_update");
    EXPECT_FALSE(reply.answered);
    EXPECT_EQ(app->restarts(), 1);
    EXPECT_TRUE(fakes.calls("pkexec").empty());
}

// One row of the upgrade table: which fake step fails, whether the package version changes, and
// how the command must end.
struct DebianCase {
    const char* name;
    const char* file;  // a fake's state file to write, or nullptr
    const char* content;
    // When false, the installed version stays at 1.2.20 whatever the exit codes say.
    bool upgrade_installs;
    const char* expected;  // nullptr: restarts
};

// The fixture is already a gtest Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class DebianInstall : public UpdateFixture, public ::testing::WithParamInterface<DebianCase> {};

TEST_P(DebianInstall, UpgradesThroughPkexec) {
    const DebianCase& c = GetParam();
    make_app(Install::Debian);
    serve_index("Package: tarn-wick\nVersion: 1.2.22\n");
    if (c.file) {
        fakes.set(c.file, c.content);
    }
    if (c.upgrade_installs) {
        fakes.set("apt-install.version", "1.2.22");
    }
    auto reply = invoke(install_update, "install_update");
    // One call in every row, so neither a failed list refresh nor a dismissed prompt leads to a
    // second prompt.
    ASSERT_EQ(fakes.calls("pkexec").size(), 1u);
    if (c.expected == nullptr) {
        EXPECT_FALSE(reply.answered) << reply.value;
        EXPECT_EQ(app->restarts(), 1);
    } else {
        ASSERT_TRUE(reply.answered);
        EXPECT_FALSE(reply.success);
        EXPECT_NE(reply.value.get<std::string>().find(c.expected), std::string::npos) << reply.value;
        EXPECT_EQ(app->restarts(), 0);
    }
}

// A failed list refresh is tolerated as long as the install then brings a newer version. The exit
// code 126 is how pkexec reports a dismissed prompt, so it gets its own message. In the last row
// no step is made to fail, yet the version is unchanged, so the result is judged by the installed
// version and not by exit codes alone. The row names become test names, which gtest limits to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, DebianInstall,
    ::testing::Values(DebianCase{"upgraded", nullptr, nullptr, true, nullptr},
                      DebianCase{"list_refresh_failed", "apt-update.exit", "100", true, nullptr},
                      DebianCase{"dismissed", "pkexec.exit", "126", false,
                                 "Update cancelled \u2014 authentication was dismissed."},
                      DebianCase{"apt_failed", "apt-install.exit", "100", false,
                                 "The update failed (apt exited Some(100))."},
                      DebianCase{"changed_nothing", nullptr, nullptr, false, "without installing a newer version"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace tarnwick_desktop_lib::updates
