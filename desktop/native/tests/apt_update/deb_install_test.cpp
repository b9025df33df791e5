// Install detection against recording fakes of dpkg-query first on PATH.
#include "apt_update/deb_install.h"

#include <gtest/gtest.h>

#include "updater/support/fake_system.h"

namespace tarnwick_desktop_lib::apt_update {
namespace {

using update_test::FakeSystem;

// The fixture builds env from the bin directory of fakes, so fakes must stay declared first:
// members are initialised in declaration order. Each test gets a fresh pair, so recorded calls do
// not carry over from one test to the next.
class DebInstall : public ::testing::Test {
protected:
    FakeSystem fakes;
    webshell::Environment env = update_test::test_environment(fakes.bin(), std::nullopt);
};

TEST_F(DebInstall, InstalledPackageIsADebianInstall) {
    fakes.set_package("ii ", "1.2.20");
    EXPECT_TRUE(is_deb_install(env));
    EXPECT_TRUE(can_self_install(env));
    auto calls = fakes.calls("dpkg-query");
    // Two questions leave two recorded calls, so an answer cached between them would fail here.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"-W", "-f=${db:Status-Abbrev}", "tarn-wick"}));
}

struct StatusCase {
    const char* name;
    // Three characters: the wanted state, the current state and an error flag, which is a space
    // when there is no error. The trailing space is part of the value.
    const char* abbrev;  // dpkg's ${db:Status-Abbrev}
    bool installed;
};

class DebInstallStatus : public DebInstall, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(DebInstallStatus, CountsOnlyAnInstalledPackage) {
    fakes.set_package(GetParam().abbrev, "1.2.20");
    EXPECT_EQ(is_deb_install(env), GetParam().installed);
    EXPECT_EQ(can_self_install(env), GetParam().installed);
}

// Both letters count. "hi " passes because a held package is still installed, while "hU " fails on
// its second letter and "pi " fails on its first although the files are still there.
INSTANTIATE_TEST_SUITE_P(Statuses, DebInstallStatus,
                         ::testing::Values(StatusCase{"Installed", "ii ", true},
                                           StatusCase{"OnHold", "hi ", true},
                                           StatusCase{"RemovedButNotPurged", "rc ", false},
                                           StatusCase{"HeldButOnlyUnpacked", "hU ", false},
                                           StatusCase{"MarkedForPurge", "pi ", false},
                                           StatusCase{"NotInstalled", "un ", false}),
                         [](const ::testing::TestParamInfo<StatusCase>& param_info) { return param_info.param.name; });

TEST_F(DebInstall, UnknownPackageOrMissingDpkgIsNoDebianInstall) {
    EXPECT_FALSE(is_deb_install(env)) << "dpkg-query exits 1";
    // This PATH has no dpkg-query at all, unlike the case above where the fake runs and fails.
    // Both must end as a plain negative answer.
    webshell::Environment no_dpkg = env.with("PATH", "/nonexistent");
    EXPECT_FALSE(is_deb_install(no_dpkg));
    EXPECT_FALSE(installed_version(no_dpkg).has_value());
}

TEST_F(DebInstall, ApplicationImageNeverAsksDpkg) {
    fakes.set_package("ii ", "1.2.20");
    // The fake still reports an installed package, so the negative answer below can come only from
    // APPIMAGE being set.
    webshell::Environment image = env.with("APPIMAGE", "/tmp/Tarnwick.AppImage");
    EXPECT_FALSE(is_deb_install(image));
    EXPECT_TRUE(can_self_install(image));
    EXPECT_TRUE(fakes.calls("dpkg-query").empty());
}

TEST_F(DebInstall, InstalledVersionIsTrimmedAndEmptyMeansNone) {
    // The leading space and the line break are both stripped before the comparison.
    fakes.set_package("ii ", " 1.2.21\n");
    EXPECT_EQ(installed_version(env), "1.2.21");
    EXPECT_EQ(fakes.calls("dpkg-query").back(), (std::vector<std::string>{"-W", "-f=${Version}", "tarn-wick"}));
    // The status still says installed here, yet an empty version text gives no value instead of an
    // empty string.
    fakes.set_package("ii ", "");
    EXPECT_EQ(installed_version(env), std::nullopt);
}

}  // namespace
}  // namespace tarnwick_desktop_lib::apt_update
