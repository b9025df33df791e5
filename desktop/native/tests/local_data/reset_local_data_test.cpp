// The whole reset against real directories and the real Secret Service of the
// private test session; the shell's restart and browsing-data clearing are
// recorded by the test's application handle.
#include "local_data/reset_local_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "app_lock/app_lock_state.h"
#include "local_data/reset_paths.h"
#include "local_data/reset_world.h"
#include "secure_storage/secret_service.h"
#include "shell_module/install_coordinator.h"
#include "sidecar/app_state.h"
#include "sidecar/backend_start.h"
#include "sidecar/reset_flag.h"

namespace tarnwick_desktop_lib::local_data {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarnwick_test::ResetWorld;
using tarnwick_test::write_file;

// Text in the PHC layout with argon2id parameters. The tests only store it and never check a
// password against it.
const char* const kPhc = "$argon2id$v=19$m=19456,t=2,p=1$c29tZXNhbHQ$aGFzaGhhc2hoYXNoaGFzaA";

// An ASSERT here returns from this helper alone: the test is marked as failed, but its body goes
// on.
void store_secret(std::string_view key, std::string_view value) {
    auto entry = secure_storage::keychain_entry(key);
    ASSERT_TRUE(entry);
    auto stored = secure_storage::secret_service_store().set(*entry, value);
    ASSERT_TRUE(stored) << stored.error().message;
}

// An absent key gives nullopt without a failure. A failed lookup also gives nullopt, but records a
// test failure first, so the two cannot be confused.
std::optional<std::string> read_secret(std::string_view key) {
    auto entry = secure_storage::keychain_entry(key);
    auto value = secure_storage::secret_service_store().get(*entry);
    EXPECT_TRUE(value) << value.error().message;
    return value ? *value : std::nullopt;
}

// Every file of the reset's lists, plus neighbours that must survive.
void fill_directories(const ResetWorld& world) {
    // The names come from the reset's own lists, so a file added to a list is created and checked
    // here without a change to the tests.
    for (auto name : kResetConfigFiles) {
        write_file(world.config_dir() / std::string(name));
    }
    write_file(world.config_dir() / "pyc_cache/mod/x.pyc");
    write_file(world.data_dir() / "mongosh/bin/mongosh");
    for (auto name : kAppLockFiles) {
        write_file(world.data_dir() / std::string(name), kPhc);
    }
}

// Near misses, relative to the world's root: names that merely begin like a listed one, such as
// connections.db.bak and mongosh-notes.txt, and listed names under a neighbour's directory.
// Removal by prefix, or outside the application's own directories, would take one of them.
const std::vector<fs::path> kSurvivors = {"config/com.tarnwick.app/other_settings.json",
                                          "config/com.tarnwick.app/connections.db.bak",
                                          "data/com.tarnwick.app/logs/tarnwick.log",
                                          "data/com.tarnwick.app/mongosh-notes.txt",
                                          "config/neighbour/connections.db",
                                          "data/neighbour/master_password.hash"};

// Registers a lock that has a stored hash and is locked, so a later status of disabled and
// unlocked can only come from the reset changing this state.
void register_locked_app_lock(webshell::App& app, const fs::path& hash_path) {
    auto state = std::make_shared<app_lock::AppLockState>();
    state->hash_path = hash_path;
    auto data = state->data.lock();
    ASSERT_TRUE(data);
    (*data)->stored_hash = app_lock::StoredHashOn{kPhc};
    (*data)->unlocked = false;
    (*data)->failed_attempts = 4;
    // Released before the state is registered, so code that reaches it through the app does not
    // find it held.
    data->unlock();
    app.state().manage<app_lock::AppLockState>(state);
}

TEST(ResetLocalData, RemovesTheListedDataTheSignInAndTheLockThenRestarts) {
    ResetWorld world;
    fill_directories(world);
    for (const auto& survivor : kSurvivors) {
        write_file(world.root() / survivor);
    }
    store_secret("uat_refresh_token", "token-1");
    store_secret("refresh_token", "token-2");
    // A key the reset does not name, to show that it removes the sign-in entries one by one and
    // does not empty the store.
    store_secret("some_other_key", "kept");
    register_locked_app_lock(*world.app(), world.data_dir() / "master_password.hash");

    auto outcome = world.reset();
    ASSERT_TRUE(outcome) << outcome.error().message;

    for (auto name : kResetConfigFiles) {
        EXPECT_FALSE(fs::exists(world.config_dir() / std::string(name))) << name;
    }
    EXPECT_FALSE(fs::exists(world.config_dir() / "pyc_cache"));
    EXPECT_FALSE(fs::exists(world.data_dir() / "mongosh"));
    for (auto name : kAppLockFiles) {
        EXPECT_FALSE(fs::exists(world.data_dir() / std::string(name))) << name;
    }
    for (const auto& survivor : kSurvivors) {
        EXPECT_TRUE(fs::exists(world.root() / survivor)) << survivor;
    }
    EXPECT_EQ(read_secret("uat_refresh_token"), std::nullopt);
    EXPECT_EQ(read_secret("refresh_token"), std::nullopt);
    EXPECT_EQ(read_secret("some_other_key"), "kept");

    // Asks the state in memory, not the disk: deleting the hash file alone would leave the running
    // app locked.
    auto status = app_lock::current_lock_status(*world.app()->try_state<app_lock::AppLockState>());
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (app_lock::AppLockStatus{.enabled = false, .unlocked = true}));

    EXPECT_EQ(world.app()->clears(), 1);
    EXPECT_EQ(world.app()->restarts(), 1);
    // The records gather over all worlds of the process, so the text is searched for and neither
    // its position nor the count is checked.
    auto records = tarnwick_test::audit_records();
    EXPECT_NE(std::find(records.begin(), records.end(), "reset_local_data: completed, restarting"), records.end());
    EXPECT_TRUE(sidecar::reset_in_progress().load()) << "stays set until the process is replaced";
}

// The test creates nothing but the link and its target: no configuration files, no lock files and
// no registered lock state. Each missing path must therefore count as removed for the reset to
// succeed.
TEST(ResetLocalData, AFreshInstallResetsAndALinkedMongoshKeepsItsTarget) {
    ResetWorld world;
    write_file(world.root() / "elsewhere/mongosh/bin/mongosh");
    fs::create_directories(world.data_dir());
    fs::create_directory_symlink(world.root() / "elsewhere/mongosh", world.data_dir() / "mongosh");

    auto outcome = world.reset();
    ASSERT_TRUE(outcome) << outcome.error().message;
    // Checks the link itself, since exists would follow it to the target, which must still be
    // there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(world.data_dir() / "mongosh")));
    EXPECT_TRUE(fs::exists(world.root() / "elsewhere/mongosh/bin/mongosh"));
    EXPECT_EQ(world.app()->restarts(), 1);
}

TEST(ResetLocalData, ARunningMongoshInstallIsStoppedBeforeItsDirectoryGoes) {
    ResetWorld world;
    write_file(world.data_dir() / "mongosh/bin/mongosh");
    auto begun = shell_module::InstallCoordinator::shared().begin_install();
    ASSERT_TRUE(begun);
    // Held in an optional so that the test can end the install at a chosen moment by destroying
    // the ticket.
    std::optional<shell_module::InstallTicket> ticket(std::move(*begun));

    auto outcome = world.start();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The reset runs in the background, so the stop request is polled for; after 20 seconds the
    // loop gives up and the assertion below fails.
    while (!ticket->stop_requested() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(ticket->stop_requested()) << "the reset must ask the install to stop";
    // Far longer than the 10 ms settle time the world sets, so a reset that did not wait for the
    // ticket would have deleted the directory by now.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(fs::exists(world.data_dir() / "mongosh/bin/mongosh")) << "deleted under a running install";
    // A wait of zero only asks for the state: timeout means the reset is still waiting for the
    // install.
    EXPECT_EQ(outcome.wait_for(0s), std::future_status::timeout);

    ticket.reset();  // the install ends
    ASSERT_EQ(outcome.wait_for(60s), std::future_status::ready);
    auto status = outcome.get();
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_FALSE(fs::exists(world.data_dir() / "mongosh"));
    // The ticket returned here is a temporary that ends with the statement, so no install stays
    // open for later tests.
    EXPECT_TRUE(shell_module::InstallCoordinator::shared().begin_install()) << "installs are let in again";
}

TEST(ResetLocalData, RefusesDirectoriesNotNamedByTheIdentifierAndDeletesNothing) {
    // Each name misses the identifier in another way: letter case, an added suffix, a missing last
    // letter, and a different name altogether.
    const std::string names[] = {"Com.Tarnwick.App", "com.tarnwick.app.old", "com.tarnwick.ap", "tarnwick"};
    for (const auto& name : names) {
        ResetWorld world(name);
        fill_directories(world);
        // Stored anew in each round, so that the check below does not rest on what an earlier
        // round left in the shared store.
        store_secret("uat_refresh_token", "still-here");

        auto outcome = world.reset();
        ASSERT_FALSE(outcome) << name;
        // Both directories carry the wrong name, and the message names the configuration directory
        // because that one is checked first.
        EXPECT_EQ(outcome.error().message,
                  "Refusing to reset: " + world.config_dir().string() + " is not Tarnwick's data directory.")
            << name;
        for (auto file : kResetConfigFiles) {
            EXPECT_TRUE(fs::exists(world.config_dir() / std::string(file))) << name << " " << file;
        }
        EXPECT_TRUE(fs::exists(world.data_dir() / "mongosh/bin/mongosh")) << name;
        EXPECT_TRUE(fs::exists(world.data_dir() / "master_password.hash")) << name;
        EXPECT_EQ(read_secret("uat_refresh_token"), "still-here") << name;
        EXPECT_EQ(world.app()->clears(), 0) << name;
        EXPECT_EQ(world.app()->restarts(), 0) << name;
        EXPECT_FALSE(sidecar::reset_in_progress().load()) << name;
    }
}

TEST(ResetLocalData, ASecondResetAndABackendStartAreRefusedWhileOneRuns) {
    ResetWorld world;
    fill_directories(world);
    auto app = world.app();
    // Parks the completion callback of the clearing step, which keeps the first reset in progress
    // until release_clear is called.
    app->hold_clear = true;
    // The lock is off, so the run counts as unlocked and the backend could start.
    auto lock_state = std::make_shared<app_lock::AppLockState>();
    app->state().manage<app_lock::AppLockState>(lock_state);
    auto backend_state = sidecar::make_shared_app_state();
    app->state().manage<sidecar::AppStateMutex>(backend_state);

    auto first = world.start();
    // Without this wait the second reset could start before the first has set the flag, and the
    // wrong one might be refused.
    ASSERT_TRUE(app->wait_for_clear_request(20s));

    // The blocking form works while the first reset is held, because a refusal is reported without
    // waiting for the running one.
    auto second = world.reset();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, "A reset is already in progress.");
    EXPECT_TRUE(sidecar::reset_in_progress().load()) << "the refused reset leaves the running one's flag alone";

    auto started = sidecar::start_backend(app, backend_state);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, "Tarnwick is resetting its local data.");

    // Completes the held step with a failure. The first reset must then replace this cause with
    // its own text, drop the flag and not restart.
    app->release_clear(webshell::fail("the web process went away"));
    ASSERT_EQ(first.wait_for(20s), std::future_status::ready);
    auto outcome = first.get();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, kWorkspaceNotClearedText);
    EXPECT_FALSE(sidecar::reset_in_progress().load());
    // The lock files go only after the workspace is cleared, so a failure at that step leaves the
    // app protected although its data is already deleted.
    EXPECT_TRUE(fs::exists(world.data_dir() / "master_password.hash")) << "the app lock is kept";
    EXPECT_EQ(app->restarts(), 0);
}

TEST(ResetLocalData, ADeletionThatFailsIsReportedAndTheRestIsKept) {
    ResetWorld world;
    // The configuration directory is a plain file, so nothing inside it can be
    // looked at, let alone deleted, even by root.
    write_file(world.config_dir(), "not a directory");
    write_file(world.data_dir() / "mongosh/bin/mongosh");
    write_file(world.data_dir() / "master_password.hash", kPhc);
    store_secret("uat_refresh_token", "still-here");

    const auto began = std::chrono::steady_clock::now();
    auto outcome = world.reset();
    const auto elapsed = std::chrono::steady_clock::now() - began;
    ASSERT_FALSE(outcome);

    std::string expected = kDataNotDeletedPrefix;
    // The expected text follows the order of deletion: the six configuration files, then
    // pyc_cache. The mongosh directory lies under the data directory, is removed normally and so
    // adds nothing.
    std::vector<std::string_view> names(kResetConfigFiles.begin(), kResetConfigFiles.end());
    names.insert(names.end(), kResetConfigDirs.begin(), kResetConfigDirs.end());
    for (size_t i = 0; i < names.size(); ++i) {
        expected += (i == 0 ? "" : "; ") + (world.config_dir() / std::string(names[i])).string() + " (Not a directory)";
    }
    EXPECT_EQ(outcome.error().message, expected);
    // Seven failing paths with three attempts each pause twice for the world's 20 ms, which gives
    // at least 280 ms when they are handled one after another.
    EXPECT_GE(elapsed, 7 * 2 * 20ms) << "each failing path waits out two pauses";

    EXPECT_FALSE(fs::exists(world.data_dir() / "mongosh")) << "the other paths are still removed";
    EXPECT_TRUE(fs::exists(world.data_dir() / "master_password.hash"));
    EXPECT_EQ(read_secret("uat_refresh_token"), "still-here");
    // A failed deletion ends the reset before the clearing step, so the sign-in, the lock and the
    // browsing data are all left alone.
    EXPECT_EQ(world.app()->clears(), 0);
    EXPECT_EQ(world.app()->restarts(), 0);
    EXPECT_FALSE(sidecar::reset_in_progress().load());
}

TEST(ResetLocalData, WithoutAMainWindowTheWorkspaceTextIsGivenAndTheLockKept) {
    ResetWorld world;
    fill_directories(world);
    // With no main window there is nothing to clear, which is found out only after the data files
    // are gone. The outcome is thus a partial reset: connections.db is deleted, the lock's hash
    // remains.
    world.app()->has_main_window = false;
    auto outcome = world.reset();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, kWorkspaceNotClearedText);
    EXPECT_FALSE(fs::exists(world.config_dir() / "connections.db")) << "nothing deleted is restored";
    EXPECT_TRUE(fs::exists(world.data_dir() / "master_password.hash"));
    EXPECT_FALSE(sidecar::reset_in_progress().load());
}

}  // namespace
}  // namespace tarnwick_desktop_lib::local_data
