// Runs inside with_keyring.sh: a private session bus with a real gnome-keyring,
// or (the NoSecretService suite) one with no Secret Service at all.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>

#include "app_lock/app_lock_fixture.h"
#include "app_lock/app_lock_state.h"
#include "app_lock/command_harness.h"
#include "core/timings.h"
#include "secure_storage/keychain.h"
#include "secure_storage/secure_storage_commands.h"

namespace tarnwick_desktop_lib::secure_storage {
namespace {

using tarnwick_test::call_command;
using tarnwick_test::Reply;
using Json = webshell::Json;

// An unset variable matches neither kind that the two suites ask for, so their setup fails with
// the hint about the script.
std::string session_kind() {
    const char* kind = std::getenv("TARNWICK_SECRET_SERVICE");
    return kind == nullptr ? "" : kind;
}

// A test-unique key, so runs never see each other's items.
std::string unique_key(const std::string& stem) {
    static std::atomic<int> counter{0};
    // The process number separates test runs that share a session, the counter separates calls
    // within one run: token-4321-0, then token-4321-1.
    return stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Calls the secret commands the way the application does, with an app that has a temporary home
// and a lock state of its own. The state begins without a stored hash, so the commands are let
// through until lock_the_app is called.
class SecretCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(session_kind(), "gnome-keyring") << "run this suite through with_keyring.sh";
        // The audit log is shared by the whole process; taking it here throws away what earlier
        // tests left in it.
        tarnwick_test::AuditLog::installed().take();
        app_ = tarnwick_test::make_app(home_);
        state_ = std::make_shared<app_lock::AppLockState>();
        app_->state().manage(state_);
    }
    // The gate needs both parts to refuse: a stored hash, meaning that a lock is set up, and the
    // unlocked flag turned off. The guard lets go of the state when the function returns, before a
    // command has to read it.
    void lock_the_app() {
        auto guard = state_->data.lock();
        (*guard)->stored_hash = app_lock::StoredHashOn{"$argon2id$v=19$m=256,t=1,p=1$c2FsdHNhbHQ$aGFzaGhhc2g"};
        (*guard)->unlocked = false;
    }
    Reply get(const std::string& key) { return call_command(&secret_get, app_, "secret_get", {{"key", key}}); }
    Reply set(const std::string& key, const std::string& value) {
        return call_command(&secret_set, app_, "secret_set", {{"key", key}, {"value", value}});
    }
    Reply remove(const std::string& key) {
        return call_command(&secret_delete, app_, "secret_delete", {{"key", key}});
    }
    // Reading also empties the log, so each comparison covers just the records made since the call
    // before it.
    std::vector<std::string> audit() { return tarnwick_test::AuditLog::installed().take(); }

    // Declared before the app and so destroyed after it; the directories are still there while the
    // app goes away.
    tarnwick_test::TempHome home_;
    webshell::AppHandle app_;
    std::shared_ptr<app_lock::AppLockState> state_;
};

// Follows one key through its whole life: missing, stored, overwritten, deleted and deleted again.
// A missing key is a success with a null value, and deleting it once more is a success too.
TEST_F(SecretCommands, RoundTripOnTheRealKeyring) {
    const std::string key = unique_key("uat_refresh_token");
    const std::string value = "r\u00E9fresh-\u4EE4\u724C-\U0001F511 with spaces\nand a line end";

    Reply missing = get(key);
    ASSERT_TRUE(missing.success) << missing.error();
    EXPECT_TRUE(missing.value.is_null());
    EXPECT_EQ(audit(), (std::vector<std::string>{"tarnwick_auth keychain_get: started",
                                                 "tarnwick_auth keychain_get: completed"}));

    Reply stored = set(key, value);
    ASSERT_TRUE(stored.success) << stored.error();
    EXPECT_TRUE(stored.value.is_null());
    Reply read = get(key);
    ASSERT_TRUE(read.success) << read.error();
    EXPECT_EQ(read.value, Json(value));

    ASSERT_TRUE(set(key, "second value").success);
    EXPECT_EQ(get(key).value, Json("second value"));

    ASSERT_TRUE(remove(key).success);
    EXPECT_TRUE(get(key).value.is_null());
    Reply removed_again = remove(key);
    ASSERT_TRUE(removed_again.success) << removed_again.error();
    EXPECT_TRUE(removed_again.value.is_null());

    // The trail names operations and outcomes, never the key or the value.
    for (const std::string& line : audit()) {
        EXPECT_TRUE(line.starts_with("tarnwick_auth keychain_")) << line;
        EXPECT_EQ(line.find(key), std::string::npos) << line;
        // This word would reveal the second stored text, and the next check looks for a character
        // that occurs in the first one.
        EXPECT_EQ(line.find("value"), std::string::npos) << line;
        EXPECT_EQ(line.find("\u4EE4"), std::string::npos) << line;
    }
}

// The three keys differ only in the case of one letter or in a leading space. Any trimming or case
// folding on the way to the keyring would make two of them share an item.
TEST_F(SecretCommands, KeysAreTakenExactlyAsGiven) {
    const std::string lower = unique_key("token");
    std::string upper = lower;
    upper[0] = 'T';
    ASSERT_TRUE(set(lower, "lower").success);
    ASSERT_TRUE(set(upper, "upper").success);
    ASSERT_TRUE(set(" " + lower, "padded").success);
    EXPECT_EQ(get(lower).value, Json("lower"));
    EXPECT_EQ(get(upper).value, Json("upper"));
    EXPECT_EQ(get(" " + lower).value, Json("padded"));
    for (const auto& key : {lower, upper, " " + lower}) {
        EXPECT_TRUE(remove(key).success);
    }
}

TEST_F(SecretCommands, ValuesKeepEmbeddedNulAndEmptyIsNotMissing) {
    const std::string key = unique_key("nul");
    // The length has to be given, since building the string from the literal alone would stop at
    // the NUL: 6 + 1 + 5 = 12 bytes.
    const std::string value("before\0after", 12);
    ASSERT_TRUE(set(key, value).success);
    EXPECT_EQ(get(key).value, Json(value));
    ASSERT_TRUE(set(key, "").success);
    Reply empty = get(key);
    ASSERT_TRUE(empty.success);
    // An empty stored value reads back as an empty string, while a missing key reads back as null;
    // callers can tell the two apart.
    EXPECT_EQ(empty.value, Json(""));
    EXPECT_TRUE(remove(key).success);
}

TEST_F(SecretCommands, AKeyThatCannotNameAnItemFailsAtEntryInit) {
    // Three letters, the NUL and seven letters make 11 bytes. The failure is recorded after a
    // started line, so this check runs inside the keychain operation and not in the decoding of
    // arguments.
    Reply reply = get(std::string("uat\0refresh", 11));
    EXPECT_EQ(reply.error(), "keyring entry init failed: the key contains a NUL character");
    EXPECT_EQ(audit(), (std::vector<std::string>{"tarnwick_auth keychain_get: started",
                                                 "tarnwick_auth keychain_get: failed"}));
}

TEST_F(SecretCommands, LockedAppNeverReachesTheKeyring) {
    const std::string key = unique_key("locked");
    lock_the_app();
    EXPECT_EQ(set(key, "v").error(), app_lock::kLockedText);
    EXPECT_EQ(get(key).error(), app_lock::kLockedText);
    EXPECT_EQ(remove(key).error(), app_lock::kLockedText);
    // Not even a started record may appear: the gate refuses before the keychain operation begins.
    EXPECT_TRUE(audit().empty());

    // Nothing was stored: seen from an unlocked run, the key is still missing.
    {
        auto guard = state_->data.lock();
        (*guard)->unlocked = true;
    }
    EXPECT_TRUE(get(key).value.is_null());
}

// This app never had a lock state registered. The gate must treat that as locked, since it cannot
// know whether a lock is set up.
TEST_F(SecretCommands, GateFailsClosedBeforeTheStateExists) {
    auto bare = tarnwick_test::make_app(home_);
    Reply reply = call_command(&secret_get, bare, "secret_get", {{"key", "uat_refresh_token"}});
    EXPECT_EQ(reply.error(), app_lock::kLockedText);
}

TEST_F(SecretCommands, MissingArgumentIsRefusedBeforeTheGate) {
    // The call has a key but no value, so it ends with the argument error and leaves no audit
    // record.
    Reply reply = call_command(&secret_set, app_, "secret_set", {{"key", "k"}});
    EXPECT_EQ(reply.error(), webshell::invalid_args_message("value", "secret_set",
                                                            "command secret_set missing required key value"));
    EXPECT_TRUE(audit().empty());
}

TEST_F(SecretCommands, ConcurrentSetsOfOneKeyRunOneAfterAnother) {
    const std::string key = unique_key("race");
    std::vector<std::thread> callers;
    std::atomic<int> resolved{0};
    for (int i = 0; i < 6; ++i) {
        callers.emplace_back([&, i] {
            if (set(key, "value " + std::to_string(i)).success) {
                ++resolved;
            }
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    // All six must succeed, with one started and one completed record each. Which thread comes
    // last is not fixed, so the final read checks only the common beginning of the values.
    EXPECT_EQ(resolved.load(), 6);
    auto lines = audit();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "tarnwick_auth keychain_set: started"), 6);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "tarnwick_auth keychain_set: completed"), 6);
    Reply read = get(key);
    ASSERT_TRUE(read.success);
    EXPECT_TRUE(read.value.get<std::string>().starts_with("value "));
    EXPECT_TRUE(remove(key).success);
}

// Wraps the real store and records how many calls were inside it at once.
class CountingStore final : public SecretStore {
public:
    webshell::Result<std::optional<std::string>> get(const KeychainEntry& entry) override {
        // Counts the call as inside until the function returns, which covers the whole trip to the
        // real store.
        Inside inside(*this);
        return secret_service_store().get(entry);
    }
    webshell::Status set(const KeychainEntry& entry, std::string_view value) override {
        Inside inside(*this);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // widen the window a race would need
        return secret_service_store().set(entry, value);
    }
    webshell::Status remove(const KeychainEntry& entry) override {
        Inside inside(*this);
        return secret_service_store().remove(entry);
    }
    int most_at_once() const { return most_.load(); }

private:
    // Marks one call as being in the store for as long as the object lives; the destructor counts
    // it out even when the store throws.
    struct Inside {
        explicit Inside(CountingStore& store) : store_(store) {
            int now = ++store_.inside_;
            int most = store_.most_.load();
            // Raises the maximum without a lock. When the exchange fails, most is reloaded with
            // the current value: a thread with now = 2 tries again while it sees 1, and stops if
            // another thread has already stored 3.
            while (now > most && !store_.most_.compare_exchange_weak(most, now)) {
            }
        }
        ~Inside() { --store_.inside_; }
        CountingStore& store_;
    };
    std::atomic<int> inside_{0};
    std::atomic<int> most_{0};
};

// Eight sets of one key are started in order from one thread while another thread holds the
// keychain lock. Released together, they must pass through the store one by one and in the order
// of the calls, so the last value to remain is value 7.
TEST_F(SecretCommands, TheKeychainLockLetsOneCallInAtATimeAndKeepsCallOrder) {
    CountingStore store;
    const std::string key = unique_key("ordered");
    std::vector<std::future<KeychainOutcome>> outcomes;
    std::vector<std::shared_ptr<std::promise<KeychainOutcome>>> promises;
    for (int i = 0; i < 8; ++i) {
        auto promise = std::make_shared<std::promise<KeychainOutcome>>();
        outcomes.push_back(promise->get_future());
        promises.push_back(promise);
    }
    // Hold the lock while the calls queue up, so they really wait for each other.
    std::promise<void> let_go;
    std::thread holder([&] {
        keychain_lock().acquire([&](KeychainLock::Guard guard) {
            // Keeps the lock until the test has queued its calls; the release afterwards lets the
            // first of them in.
            let_go.get_future().wait();
            guard.release();
        });
    });
    // Gives the holder thread time to take the lock before the first call asks for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int i = 0; i < 8; ++i) {
        // Must return without waiting for the lock, which is freed only after this loop; the
        // result comes through the callback.
        run_keychain_operation(KeychainOp::Set, key, "value " + std::to_string(i), store,
                               [promise = promises[i]](KeychainOutcome outcome) {
                                   promise->set_value(std::move(outcome));
                               });
    }
    let_go.set_value();
    holder.join();
    for (auto& outcome : outcomes) {
        // Each callback is awaited before the test returns, because the operations use the store
        // that lives on this stack frame.
        ASSERT_EQ(outcome.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        auto result = outcome.get();
        EXPECT_TRUE(result.has_value()) << result.error().message;
    }
    EXPECT_EQ(store.most_at_once(), 1);
    EXPECT_EQ(get(key).value, Json("value 7"));
    EXPECT_TRUE(remove(key).success);
}

// Throws from every operation, which stands for a worker that ends without giving a result.
class DyingStore final : public SecretStore {
public:
    webshell::Result<std::optional<std::string>> get(const KeychainEntry&) override {
        throw std::runtime_error("the worker died");
    }
    webshell::Status set(const KeychainEntry&, std::string_view) override { throw std::runtime_error("died"); }
    webshell::Status remove(const KeychainEntry&) override { throw std::runtime_error("died"); }
};

TEST_F(SecretCommands, ALostWorkerAnswersKeychainWorkerFailedAndFreesTheLock) {
    DyingStore dying;
    std::promise<KeychainOutcome> answered;
    ::testing::internal::CaptureStderr();
    run_keychain_operation(KeychainOp::Get, "k", {}, dying,
                           [&](KeychainOutcome outcome) { answered.set_value(std::move(outcome)); });
    // Blocks until the callback has run; the exception must reach the caller as an ordinary error
    // with the fixed text, not as a missing answer.
    auto outcome = answered.get_future().get();
    ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().message, kWorkerFailedText);
    EXPECT_EQ(audit(), (std::vector<std::string>{"tarnwick_auth keychain_get: started",
                                                 "tarnwick_auth keychain_get: failed"}));
    // The next operation is not stuck behind the dead one.
    auto next = std::async(std::launch::async, [&] { return get(unique_key("after")); });
    // If the failed operation had kept the keychain lock, this read would wait for it; the limit
    // turns that into a failed check.
    ASSERT_EQ(next.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(next.get().success);
}

// keychain_delete is called directly and not as a command, so the lock state does not stop it. The
// second call shows that a missing item is no error here either. The app is then unlocked again,
// because reading the key back does go through the gate.
TEST_F(SecretCommands, TheResetsDeleteNeedsNoUnlock) {
    const std::string key = unique_key("refresh_token");
    ASSERT_TRUE(set(key, "v").success);
    lock_the_app();
    EXPECT_TRUE(keychain_delete(*app_, key).has_value());
    EXPECT_TRUE(keychain_delete(*app_, key).has_value());
    {
        auto guard = state_->data.lock();
        (*guard)->unlocked = true;
    }
    EXPECT_TRUE(get(key).value.is_null());
}

// The process that owns the Secret Service's name on this session bus.
pid_t secret_service_pid() {
    std::string answer;
    if (FILE* pipe = ::popen("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                             "org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets",
                             "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            answer += buffer;
        }
        ::pclose(pipe);
    }
    // The number is the last word of the reply: from a line ending in uint32 1234 the part behind
    // the last space gives 1234. When the bus gives no reply on the pipe, no space is found and
    // the result is 0.
    auto last = answer.find_last_of(' ');
    return last == std::string::npos ? 0 : static_cast<pid_t>(std::atol(answer.c_str() + last + 1));
}

// Stops the keyring daemon for its lifetime: it answers nothing, as a locked
// keychain whose prompt nobody answers does not.
class StalledDaemon {
public:
    // A stopped process keeps its bus name and its connection, so requests are still sent to it
    // but stay unanswered. The destructor resumes it on every way out of the scope, including a
    // failed assertion.
    explicit StalledDaemon(pid_t pid) : pid_(pid) { ::kill(pid_, SIGSTOP); }
    ~StalledDaemon() { ::kill(pid_, SIGCONT); }

private:
    pid_t pid_;
};

TEST_F(SecretCommands, AKeychainThatDoesNotAnswerFailsAtTheLimitAndFreesTheLock) {
    using namespace std::chrono_literals;
    const std::string key = unique_key("stalled");
    ASSERT_TRUE(set(key, "before").success);
    const pid_t daemon = secret_service_pid();
    // Needed before any signal is sent: kill with process number 0 would stop the test's own
    // process group.
    ASSERT_GT(daemon, 0);
    // Drops the records of the set above, so the first comparison in the loop sees only its own
    // operation.
    audit();
    // Shortens the limit for a single keychain call; the three operations below then take about
    // six seconds together. The number also appears in the expected error text.
    webshell::Timings::shared().set_override("secure_storage.call_limit", 2s);
    {
        StalledDaemon stalled(daemon);
        // The names are used for choosing the call and also occur in the error text and in the
        // audit records, where the delete command appears as delete and not remove.
        for (const std::string op : {"get", "set", "delete"}) {
            auto began = std::chrono::steady_clock::now();
            Reply reply = op == "get" ? get(key) : op == "set" ? set(key, "during") : remove(key);
            auto took = std::chrono::steady_clock::now() - began;
            EXPECT_EQ(reply.error(), "keyring " + op +
                                         " failed: the keychain did not answer within 2 seconds (it may be locked, "
                                         "waiting for its password)");
            // Taking at least two seconds shows that the limit ended the call and not some quicker
            // error; the upper bound shows that it did not wait much beyond it.
            EXPECT_GE(took, 2s) << op;
            EXPECT_LT(took, 10s) << op;
            EXPECT_EQ(audit(), (std::vector<std::string>{"tarnwick_auth keychain_" + op + ": started",
                                                         "tarnwick_auth keychain_" + op + ": failed"}));
        }
    }
    // The timings are shared by the whole process, so the short limit must not stay for later
    // tests. The daemon is running again by now, as the scope above has closed.
    webshell::Timings::shared().clear_overrides();
    // Each failure let the keychain lock go, and the keychain answers again.
    Reply after = get(key);
    EXPECT_TRUE(after.success) << after.error();
    EXPECT_TRUE(remove(key).success);
}

// Reuses the helpers of the other suite but replaces its setup without calling it, because that
// one insists on a session with a keyring.
class NoSecretService : public SecretCommands {
protected:
    void SetUp() override {
        ASSERT_EQ(session_kind(), "none") << "run this suite through with_keyring.sh --without-secret-service";
        tarnwick_test::AuditLog::installed().take();
        app_ = tarnwick_test::make_app(home_);
        state_ = std::make_shared<app_lock::AppLockState>();
        app_->state().manage(state_);
    }
};

// With no Secret Service on the bus, each operation must fail under its own name and add the
// reason behind the prefix. A read must not pass the failure off as a missing key.
TEST_F(NoSecretService, EveryOperationFailsWithItsOwnTextNeverSilently) {
    struct Case {
        const char* prefix;
        const char* op;
    };
    for (const Case& c : {Case{"keyring get failed: ", "get"}, Case{"keyring set failed: ", "set"},
                          Case{"keyring delete failed: ", "delete"}}) {
        const std::string op = c.op;
        Reply reply = op == "get" ? get("uat_refresh_token") : op == "set" ? set("uat_refresh_token", "v")
                                                                            : remove("uat_refresh_token");
        ASSERT_FALSE(reply.success) << op;
        EXPECT_TRUE(reply.error().starts_with(c.prefix)) << reply.error();
        EXPECT_GT(reply.error().size(), std::string(c.prefix).size()) << "the client's own text follows";
        EXPECT_EQ(audit(), (std::vector<std::string>{"tarnwick_auth keychain_" + op + ": started",
                                                     "tarnwick_auth keychain_" + op + ": failed"}));
    }
    // The delete without the gate reports the failure too, so its caller can tell that the item
    // may still be there.
    EXPECT_FALSE(keychain_delete(*app_, "refresh_token").has_value());
}

}  // namespace
}  // namespace tarnwick_desktop_lib::secure_storage
