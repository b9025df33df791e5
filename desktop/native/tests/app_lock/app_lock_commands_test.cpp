/*
 * Runs the app-lock commands through call_command against a real hash file in a private HOME,
 * checking replies, the file, event payloads, audit lines and the failure counter. SetUp builds
 * the app and its event listener; a test then places a hash file if it wants one, calls start() to
 * load and register the state, and issues commands. A file left after start() would not be seen,
 * since the commands work from the loaded state. Time moves only when a test sets offset_, so
 * lockouts need no sleeping. The closing tests lose a worker on purpose to see what the commands
 * answer afterwards.
 */
#include "app_lock/app_lock_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "app_lock/blocking_call.h"
#include "app_lock/hash_file.h"
#include "app_lock/master_password.h"
#include "app_lock_fixture.h"
#include "command_harness.h"
#include "sidecar/app_state.h"

namespace tarnwick_desktop_lib::app_lock {
namespace {

using namespace std::chrono_literals;
using tarnwick_test::call_command;
using tarnwick_test::Reply;
using tarnwick_test::TempHome;
using Json = webshell::Json;

// Argon2 costs of 256 KiB, one pass and one lane keep hashing quick. They show up as m=256,t=1,p=1
// in the file that enabling writes.
constexpr Argon2Params kCheap{256, 1, 1};
// At 14 characters this clears the minimum of 8 that enable and change insist on.
constexpr const char* kPassword = "first password";

// A file that can't be opened reads as an empty string here, so the tests use exists() to prove
// absence.
std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

class AppLockCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The audit log is shared through installed(), so lines left by an earlier test are
        // drained first; the exact comparisons below would otherwise count them.
        tarnwick_test::AuditLog::installed().take();
        app_ = tarnwick_test::make_app(home_);
        // Listening starts before a command can run, so no event is missed.
        app_->events().listen(kAppLockChangedEvent, [this](const Json& payload) { changes_.record(payload); });
    }

    // Puts a master-password file in place, as an earlier run would have left it.
    void leave_hash_file(const std::string& password) {
        auto phc = hash_master_password(password, kCheap);
        // A fatal assertion leaves only this helper. The calling test carries on with the failure
        // recorded, and its later checks may then fail as a consequence.
        ASSERT_TRUE(phc.has_value());
        ASSERT_TRUE(write_hash_file(home_.hash_file(), *phc).has_value());
    }

    // The set-up step's part: read the file and register the state.
    std::shared_ptr<AppLockState> start() {
        auto state = load_app_lock_state(*app_);
        // Set before the state is registered, so that no command can hash a new password at the
        // full cost.
        state->new_hash_params = kCheap;
        // The clock stands still at 1000 hours past its epoch until a test sets offset_; with 5s
        // it reads 1000h + 5s. The lambda holds this, so the state must not be used after the
        // fixture is gone.
        state->clock = [this] { return Clock::time_point{} + 1000h + offset_.load(); };
        // Until this call the commands answer kStillStartingText.
        app_->state().manage(state);
        return state;
    }

    Reply status() { return call_command(&app_lock_status, app_, "app_lock_status"); }
    // The JSON keys must match what the command decodes: "password" here and for unlock, but
    // "currentPassword" and "newPassword" for disable and change.
    Reply enable(const std::string& password) {
        return call_command(&app_lock_enable, app_, "app_lock_enable", {{"password", password}});
    }
    Reply disable(const std::string& current) {
        return call_command(&app_lock_disable, app_, "app_lock_disable", {{"currentPassword", current}});
    }
    Reply change(const std::string& current, const std::string& replacement) {
        return call_command(&app_lock_change, app_, "app_lock_change",
                            {{"currentPassword", current}, {"newPassword", replacement}});
    }
    Reply unlock(const std::string& password) {
        return call_command(&app_lock_unlock, app_, "app_lock_unlock", {{"password", password}});
    }
    // Payloads are compared as dumped text, so an extra or missing key fails a test just as a
    // wrong value does.
    std::vector<std::string> change_payloads() {
        std::vector<std::string> dumped;
        for (const auto& payload : changes_.payloads()) {
            dumped.push_back(payload.dump());
        }
        return dumped;
    }
    // Takes the state's mutex just long enough to copy the counter, so call it between commands
    // and not while holding a guard.
    uint32_t failed_attempts(AppLockState& state) {
        auto guard = state.data.lock();
        return (*guard)->failed_attempts;
    }

    using Clock = std::chrono::steady_clock;
    // Declared first and so destroyed last: the directory is removed only after this fixture has
    // let go of the app that works in it.
    TempHome home_;
    webshell::AppHandle app_;
    tarnwick_test::EventRecorder changes_;
    // Atomic because the clock is read on whichever thread is running a command, while the test's
    // own thread sets it.
    std::atomic<Clock::duration> offset_{Clock::duration::zero()};
};

const std::string kOnUnlocked = R"({"enabled":true,"unlocked":true})";
// With the lock off there is nothing to unlock, so the status reports unlocked as true.
const std::string kOffUnlocked = R"({"enabled":false,"unlocked":true})";

// start() is left out on purpose. All five replies are collected before the loop checks the first
// one.
TEST_F(AppLockCommands, EveryCommandBeforeTheStateExistsSaysStillStarting) {
    for (const Reply& reply : {status(), enable(kPassword), disable(kPassword), change(kPassword, "another one"),
                               unlock(kPassword)}) {
        EXPECT_EQ(reply.error(), kStillStartingText);
    }
    EXPECT_TRUE(change_payloads().empty());
}

TEST_F(AppLockCommands, ArgumentsAreDecodedBeforeTheBodyRuns) {
    start();
    Reply missing = call_command(&app_lock_enable, app_, "app_lock_enable", Json::object());
    EXPECT_EQ(missing.error(), webshell::invalid_args_message("password", "app_lock_enable",
                                                              "command app_lock_enable missing required key password"));
    // The number has eight digits, so it would be long enough as text; only its JSON type is
    // wrong.
    Reply wrong_type = call_command(&app_lock_change, app_, "app_lock_change",
                                    {{"currentPassword", "x"}, {"newPassword", 12345678}});
    EXPECT_FALSE(wrong_type.success);
    EXPECT_NE(wrong_type.error().find("newPassword"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home_.hash_file()));
}

TEST_F(AppLockCommands, EnableThenDisable) {
    start();
    EXPECT_EQ(status().value.dump(), kOffUnlocked);

    // Five characters, under the minimum of 8. The refusal must come before anything is written or
    // emitted.
    EXPECT_EQ(enable("short").error(), "The password must be at least 8 characters.");
    EXPECT_FALSE(std::filesystem::exists(home_.hash_file()));
    EXPECT_TRUE(change_payloads().empty());

    Reply enabled = enable(kPassword);
    ASSERT_TRUE(enabled.success) << enabled.error();
    // The reply carries no status; listeners learn the new one from the event.
    EXPECT_TRUE(enabled.value.is_null());
    EXPECT_TRUE(read_all(home_.hash_file()).starts_with("$argon2id$v=19$m=256,t=1,p=1$"));
    // Enabling leaves the running session unlocked. The password is first asked for when a later
    // run loads the file.
    EXPECT_EQ(status().value.dump(), kOnUnlocked);
    EXPECT_EQ(change_payloads(), std::vector<std::string>{kOnUnlocked});
    EXPECT_TRUE(webshell::TaskRuntime::shared().spawn_blocking([this] { return require_unlocked(*app_); }).get());

    EXPECT_EQ(enable("another password").error(), kAlreadyOnText);

    EXPECT_EQ(disable("not the password").error(), kIncorrectPasswordText);
    Reply disabled = disable(kPassword);
    ASSERT_TRUE(disabled.success) << disabled.error();
    EXPECT_FALSE(std::filesystem::exists(home_.hash_file()));
    EXPECT_EQ(status().value.dump(), kOffUnlocked);
    // One event for each change that took effect; the refused enable and disable calls added none.
    EXPECT_EQ(change_payloads(), (std::vector<std::string>{kOnUnlocked, kOffUnlocked}));
    EXPECT_EQ(disable(kPassword).error(), kNotOnText);
    // Turning the lock on or off writes no audit line, unlike an unlock.
    EXPECT_TRUE(tarnwick_test::AuditLog::installed().take().empty());
}

TEST_F(AppLockCommands, LockedRunUnlocksOnceWithAuditAndEvent) {
    leave_hash_file(kPassword);
    auto state = start();
    EXPECT_EQ(status().value.dump(), R"({"enabled":true,"unlocked":false})");
    EXPECT_EQ(require_unlocked(*app_).error().message, kLockedText);
    // Even the right password gets the locked answer, so disable and change can't serve as a way
    // round unlock.
    EXPECT_EQ(disable(kPassword).error(), kLockedText);
    EXPECT_EQ(change(kPassword, "a new password").error(), kLockedText);
    // Enable looks at whether a hash is stored, not at whether the app is locked, so it can't
    // replace the password of a locked app.
    EXPECT_EQ(enable("a new password").error(), kAlreadyOnText);

    EXPECT_EQ(unlock("wrong password").error(), kIncorrectPasswordText);
    EXPECT_TRUE(change_payloads().empty());

    Reply unlocked = unlock(kPassword);
    ASSERT_TRUE(unlocked.success) << unlocked.error();
    EXPECT_TRUE(unlocked.value.is_null());
    // take() also empties the log, which lets the later check see only lines written after this
    // point.
    EXPECT_EQ(tarnwick_test::AuditLog::installed().take(), std::vector<std::string>{"tarnwick_auth app_lock: unlocked"});
    EXPECT_EQ(change_payloads(), std::vector<std::string>{kOnUnlocked});
    // The wrong attempt above had been counted; the successful unlock clears it.
    EXPECT_EQ(failed_attempts(*state), 0u);
    EXPECT_TRUE(require_unlocked(*app_).has_value());

    // Already unlocked: any text is accepted and nothing happens again.
    EXPECT_TRUE(unlock("").success);
    EXPECT_TRUE(unlock("wrong password").success);
    EXPECT_TRUE(tarnwick_test::AuditLog::installed().take().empty());
    EXPECT_EQ(change_payloads().size(), 1u);
}

// With no lock set, an empty password succeeds too, and since nothing changes there is neither an
// event nor an audit line.
TEST_F(AppLockCommands, UnlockWhileOffChecksNothing) {
    start();
    EXPECT_TRUE(unlock("").success);
    EXPECT_TRUE(change_payloads().empty());
    EXPECT_TRUE(tarnwick_test::AuditLog::installed().take().empty());
}

TEST_F(AppLockCommands, FailedBackendStartAfterUnlockIsOnlyPrinted) {
    // No configuration directory can be made under this HOME.
    std::ofstream(home_.path() / ".config") << "a file where the directory should be";
    // Registering the sidecar state makes the unlock go on to start the Python backend, which is
    // the step meant to fail here.
    app_->state().manage(sidecar::make_shared_app_state());
    // The hash file lives under .local/share, so the blocked .config does not get in its way.
    leave_hash_file(kPassword);
    start();
    ::testing::internal::CaptureStderr();
    Reply unlocked = unlock(kPassword);
    std::string printed = ::testing::internal::GetCapturedStderr();
    // The unlock stands even though the backend did not start: the caller sees success and the
    // event still goes out.
    ASSERT_TRUE(unlocked.success) << unlocked.error();
    EXPECT_NE(printed.find("[ERROR] Failed to start Python backend after unlock: "), std::string::npos) << printed;
    EXPECT_EQ(change_payloads(), std::vector<std::string>{kOnUnlocked});
}

TEST_F(AppLockCommands, WrongUnlocksLeadToALockoutThatTheClockEnds) {
    leave_hash_file(kPassword);
    start();
    // Four failures get the plain answer; the fifth starts a lockout of 5 seconds.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(unlock("wrong password").error(), kIncorrectPasswordText);
    }
    EXPECT_EQ(unlock("wrong password").error(), "Incorrect password. Too many failed attempts. Try again in 5 seconds.");
    // One second in, 5 - 1 = 4 seconds remain, and the right password is refused as well.
    offset_ = 1s;
    EXPECT_EQ(unlock(kPassword).error(), "Too many failed attempts. Try again in 4 seconds.");
    // At exactly 5s the wait is over, so the end of the lockout is inclusive.
    offset_ = 5s;
    EXPECT_TRUE(unlock(kPassword).success);
    EXPECT_EQ(change_payloads(), std::vector<std::string>{kOnUnlocked});
}

TEST_F(AppLockCommands, ChangeJudgesTheNewPasswordFirst) {
    leave_hash_file(kPassword);
    auto state = start();
    ASSERT_TRUE(unlock(kPassword).success);
    const std::string before = read_all(home_.hash_file());

    // Both passwords are bad here, but the reply names the length. Because the current password
    // was not judged, the failure counter stays at 0.
    EXPECT_EQ(change("wrong password", "12345").error(), "The password must be at least 8 characters.");
    EXPECT_EQ(failed_attempts(*state), 0u);

    EXPECT_EQ(change("wrong password", "a new password").error(), kIncorrectPasswordText);
    EXPECT_EQ(failed_attempts(*state), 1u);

    // The current password is right, which resets the counter from 1 to 0 even though the change
    // itself is refused.
    EXPECT_EQ(change(kPassword, kPassword).error(), kSamePasswordText);
    EXPECT_EQ(failed_attempts(*state), 0u);
    EXPECT_EQ(read_all(home_.hash_file()), before);
    EXPECT_EQ(change_payloads().size(), 1u);  // only the unlock's

    Reply changed = change(kPassword, "a new password");
    ASSERT_TRUE(changed.success) << changed.error();
    EXPECT_NE(read_all(home_.hash_file()), before);
    // A change emits an event although enabled and unlocked keep their values, so the same payload
    // appears twice.
    EXPECT_EQ(change_payloads(), (std::vector<std::string>{kOnUnlocked, kOnUnlocked}));
    EXPECT_EQ(disable(kPassword).error(), kIncorrectPasswordText);

    // The next run reads the new hash.
    auto next_run = load_app_lock_state(*tarnwick_test::make_app(home_));
    auto guard = next_run->data.lock();
    ASSERT_TRUE(std::holds_alternative<StoredHashOn>((*guard)->stored_hash));
    // Verification works on a copy with the mutex released, so whatever it does to the counters
    // stays out of next_run.
    AppLockData copy = **guard;
    guard->unlock();
    EXPECT_TRUE(verify_master_password(copy, "a new password", Clock::now()).has_value());
}

TEST_F(AppLockCommands, DisableWhenTheFileIsAlreadyGone) {
    leave_hash_file(kPassword);
    start();
    ASSERT_TRUE(unlock(kPassword).success);
    // The password is still checked, against the hash held in memory; a file that is already
    // missing counts as removed.
    std::filesystem::remove(home_.hash_file());
    EXPECT_TRUE(disable(kPassword).success);
    EXPECT_EQ(status().value.dump(), kOffUnlocked);
}

TEST_F(AppLockCommands, FailedWriteLeavesStateAndFileAsTheyWere) {
    start();
    // A directory where the temporary file must go makes the write fail.
    std::filesystem::create_directories(home_.data_dir() / kHashTempFileName / "occupied");
    Reply enabled = enable(kPassword);
    // Only the prefix is fixed, as the rest describes the underlying failure. The state must turn
    // on only after the file is in place.
    EXPECT_TRUE(enabled.error().starts_with("Couldn't save the app lock: ")) << enabled.error();
    EXPECT_FALSE(std::filesystem::exists(home_.hash_file()));
    EXPECT_EQ(status().value.dump(), kOffUnlocked);
    EXPECT_TRUE(change_payloads().empty());
}

TEST_F(AppLockCommands, UnreadableFileHasNoWayOutButTheReset) {
    std::filesystem::create_directories(home_.data_dir());
    // Spaces alone trim down to nothing, which is not a hash. The file still counts as a lock that
    // is on, so damaging it does not open the app.
    std::ofstream(home_.hash_file()) << "   ";
    start();
    EXPECT_EQ(status().value.dump(), R"({"enabled":true,"unlocked":false})");
    EXPECT_EQ(enable(kPassword).error(), kAlreadyOnText);
    EXPECT_EQ(disable(kPassword).error(), kLockedText);
    EXPECT_EQ(change(kPassword, "another password").error(), kLockedText);
    EXPECT_EQ(unlock(kPassword).error(), kCantReadText);
    EXPECT_EQ(unlock(kPassword).error(), kCantReadText);  // never counted, never locked out
}

TEST_F(AppLockCommands, NoDataDirectoryMeansCantRead) {
    // Without HOME no data directory can be resolved. This app replaces the one from SetUp, so
    // changes_ no longer hears its events.
    app_ = tarnwick_test::make_app(std::map<std::string, std::string>{});
    ::testing::internal::CaptureStderr();
    start();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(unlock(kPassword).error(), kCantReadText);
    EXPECT_EQ(status().value.dump(), R"({"enabled":true,"unlocked":false})");
}

TEST_F(AppLockCommands, RacingRightUnlocksUnlockOnce) {
    leave_hash_file(kPassword);
    start();
    std::vector<std::thread> callers;
    std::atomic<int> resolved{0};
    // All four callers hold the right password. Whoever comes second finds the app unlocked and
    // still succeeds, but only one of them may emit the event and write the audit line.
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&] {
            if (unlock(kPassword).success) {
                ++resolved;
            }
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(resolved.load(), 4);
    EXPECT_EQ(change_payloads(), std::vector<std::string>{kOnUnlocked});
    EXPECT_EQ(tarnwick_test::AuditLog::installed().take().size(), 1u);
}

TEST_F(AppLockCommands, AWorkerLostInsideTheMutexClosesTheLockForGood) {
    auto state = start();
    webshell::Status lost = wait_for_blocking(
        [state]() -> webshell::Status {
            // The guard must be alive when the panic unwinds; that is what marks the state as
            // damaged. Without it the worker would be lost but the lock would keep working.
            auto guard = lock_app_lock_state(*state);
            webshell::panic("simulated fault while hashing");
        },
        kUnavailableText);
    ASSERT_FALSE(lost.has_value());
    EXPECT_EQ(lost.error().message, kUnavailableText);
    // The damage outlasts the lost worker, and later calls are refused rather than run on data
    // that may be half changed.
    EXPECT_EQ(status().error(), kUnavailableText);
    EXPECT_EQ(enable(kPassword).error(), kUnavailableText);
    EXPECT_EQ(unlock(kPassword).error(), kUnavailableText);
    EXPECT_EQ(require_unlocked(*app_).error().message, kUnavailableText);
    EXPECT_TRUE(change_payloads().empty());
}

TEST_F(AppLockCommands, ALostWorkerIsReportedFromItsOwnThreadWithThePanicsText) {
    std::vector<webshell::PanicInfo> reports;
    webshell::PanicHook previous = webshell::replace_panic_hook([&reports](const webshell::PanicInfo& info) {
        reports.push_back(info);  // the caller waits for the worker, so no lock is needed
    });
    webshell::Status lost = wait_for_blocking(
        []() -> webshell::Status { webshell::panic("simulated fault while hashing"); }, kUnavailableText);
    // The old hook goes back before the checks, because a failed ASSERT returns early and would
    // leave a hook that refers to the dead reports vector.
    webshell::replace_panic_hook(std::move(previous));
    EXPECT_EQ(lost.error().message, kUnavailableText);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "simulated fault while hashing");
    // The worker's name shows that the hook ran on the lost thread and not on the one waiting for
    // it.
    EXPECT_EQ(reports[0].thread, "blocking-worker");
}

}  // namespace
}  // namespace tarnwick_desktop_lib::app_lock
