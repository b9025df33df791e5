// The APT upgrade through recording fakes of pkexec and apt-get first on PATH.
#include "apt_update/apt_upgrade.h"

#include <gtest/gtest.h>

#include "updater/support/fake_system.h"

namespace tarnwick_desktop_lib::apt_update {
namespace {

using update_test::FakeSystem;

TEST(AptUpgrade, RunsTheFixedScriptUnderPkexec) {
    FakeSystem fakes;
    auto env = update_test::test_environment(fakes.bin(), std::nullopt);
    ASSERT_TRUE(apt_upgrade_blocking(env));
    auto pkexec = fakes.calls("pkexec");
    ASSERT_EQ(pkexec.size(), 1u);
    // The recorded arguments leave out the program name. The whole script is one argument to sh,
    // so a single pkexec call covers both the list refresh and the install.
    EXPECT_EQ(pkexec[0], (std::vector<std::string>{
                             "/bin/sh", "-c",
                             "apt-get update || true; DEBIAN_FRONTEND=noninteractive apt-get install "
                             "--only-upgrade -y tarn-wick"}));
    auto apt = fakes.calls("apt-get");
    // The fake pkexec really runs the script, so both apt-get calls are recorded, in the order the
    // shell made them.
    ASSERT_EQ(apt.size(), 2u);
    EXPECT_EQ(apt[0], (std::vector<std::string>{"update"}));
    EXPECT_EQ(apt[1], (std::vector<std::string>{"install", "--only-upgrade", "-y", "tarn-wick"}));
}

TEST(AptUpgrade, FailedListRefreshDoesNotStopTheUpgrade) {
    FakeSystem fakes;
    fakes.set("apt-update.exit", "100");
    EXPECT_TRUE(apt_upgrade_blocking(update_test::test_environment(fakes.bin(), std::nullopt)));
    // The second call is the install. It is reached because "|| true" swallows the status 100 of
    // the refresh.
    EXPECT_EQ(fakes.calls("apt-get").size(), 2u);
}

// Describes one way for the upgrade to end. A null exit setting leaves that fake at its default,
// so the case named success sets neither.
struct ExitCase {
    const char* name;
    const char* pkexec_exit;  // nullptr: pkexec runs the script
    const char* apt_install_exit;
    const char* expected;     // nullptr: success
};

class AptUpgradeExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(AptUpgradeExit, MapsTheExitStatusToItsText) {
    FakeSystem fakes;
    // A set pkexec status answers in place of the script, which is how an ending before apt-get is
    // produced.
    if (GetParam().pkexec_exit) {
        fakes.set("pkexec.exit", GetParam().pkexec_exit);
    }
    if (GetParam().apt_install_exit) {
        fakes.set("apt-install.exit", GetParam().apt_install_exit);
    }
    auto result = apt_upgrade_blocking(update_test::test_environment(fakes.bin(), std::nullopt));
    if (GetParam().expected == nullptr) {
        EXPECT_TRUE(result) << result.error().message;
    } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, GetParam().expected);
    }
}

// 126 and 127 come from pkexec itself and share one text. The 100 of apt-get reaches the caller
// through the shell, which exits with the status of its last command. A process ended by a signal
// has no exit code, hence None instead of a number.
INSTANTIATE_TEST_SUITE_P(
    Table, AptUpgradeExit,
    ::testing::Values(ExitCase{"success", nullptr, nullptr, nullptr},
                      ExitCase{"dismissed", "126", nullptr, "Update cancelled \u2014 authentication was dismissed."},
                      ExitCase{"refused", "127", nullptr, "Update cancelled \u2014 authentication was dismissed."},
                      ExitCase{"apt_100", nullptr, "100", "The update failed (apt exited Some(100))."},
                      ExitCase{"pkexec_1", "1", nullptr, "The update failed (apt exited Some(1))."},
                      ExitCase{"signal", "signal", nullptr, "The update failed (apt exited None)."}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(AptUpgrade, MissingPkexecCannotBeLaunched) {
    FakeSystem fakes;
    // With no pkexec to start there is no exit status to map, so the message carries the system
    // error of the failed launch.
    fakes.remove_pkexec();
    // Only the fakes on PATH, so no system pkexec is found either.
    auto result = apt_upgrade_blocking(update_test::test_environment(std::nullopt, std::nullopt).with("PATH", fakes.bin()));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message,
              "Could not launch the system updater (pkexec): No such file or directory (os error 2)");
}

TEST(AptUpgrade, AnUpgradeThatChangedNothingIsNoSuccess) {
    FakeSystem fakes;
    auto env = update_test::test_environment(fakes.bin(), std::nullopt);
    // Nothing tells the fake install to change this version, so dpkg still reports 1.2.20 after an
    // apt-get that exits with 0.
    fakes.set_package("ii ", "1.2.20");
    ASSERT_TRUE(apt_upgrade_blocking(env)) << "apt-get exits 0 without upgrading";
    // Called after the upgrade, with the version from before it. Exit status 0 alone does not
    // prove an upgrade, so the installed version has to be above the one passed in.
    auto took_effect = check_upgrade_took_effect("1.2.20", env);
    ASSERT_FALSE(took_effect);
    EXPECT_NE(took_effect.error().message.find("without installing a newer version"), std::string::npos);

    // From here on the fake install leaves 1.2.22 behind, and the same check against 1.2.20
    // passes.
    fakes.set("apt-install.version", "1.2.22");
    ASSERT_TRUE(apt_upgrade_blocking(env));
    EXPECT_TRUE(check_upgrade_took_effect("1.2.20", env));
}

}  // namespace
}  // namespace tarnwick_desktop_lib::apt_update
