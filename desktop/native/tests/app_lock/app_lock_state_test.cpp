/*
 * Checks how the app lock settles its state at start-up and how that state then guards the app.
 * The first tests put a hash file in some condition into a private HOME and load it: no file means
 * off, a well-formed hash means on, and a file that can't be used means unreadable, which stays
 * locked. The later ones mostly build an AppLockState by hand, register it, and put it through the
 * gate, the reset and the change event. A guard on the state's data is released before a call that
 * takes the same mutex.
 */
#include "app_lock/app_lock_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <thread>

#include "app_lock_fixture.h"

namespace tarnwick_desktop_lib::app_lock {
namespace {

using tarnwick_test::TempHome;

// Only parsed and compared in these tests; no password is ever verified against it, so its cost
// parameters don't slow them down.
constexpr const char* kValidPhc =
    "$argon2id$v=19$m=19456,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$"
    "0Pd5w0iVYlxUsh6QKqBS3fNEcjoq/X6DWSV4vyrq5sM";

// What lies at the hash file's path when the state is loaded. The last kind is read in a child
// process, since root ignores permission bits.
enum class Layout { Absent, File, Directory, FileWithoutReadPermission };

// The contents are used only by the two file layouts. The expected value also settles the flags:
// off starts unlocked, on and unreadable start locked.
struct FileCase {
    const char* name;
    Layout layout;
    std::string contents;
    StoredHash expected;
};

// GoogleTest finds this by its name and prints the case name in failures instead of the raw bytes
// of the struct.
void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

// TempHome creates only its root, so the data directory has to be made first. Binary mode keeps
// line ends exactly as the case gives them.
void write_file(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

StoredHash read_as_unprivileged_user(const std::filesystem::path& path) {
    int outcome = tarnwick_test::run_unprivileged([&] { return static_cast<int>(read_stored_hash(path).index()); });
    switch (outcome) {
        case 0:
            return StoredHashOff{};
        case 1:
            return StoredHashOn{"(some hash)"};
        case 2:
            return StoredHashUnreadable{};
        // Reached with -1 when the child could not drop its rights or did not exit normally. The
        // failure is recorded here because the value returned afterwards means nothing.
        default:
            ADD_FAILURE() << "the unprivileged reader could not run";
            return StoredHashOff{};
    }
}

class HashFileAtStartUp : public ::testing::TestWithParam<FileCase> {};

TEST_P(HashFileAtStartUp, DecidesOffOnOrUnreadable) {
    const FileCase& c = GetParam();
    TempHome home;
    switch (c.layout) {
        case Layout::Absent:
            break;
        case Layout::File:
            write_file(home.hash_file(), c.contents);
            break;
        case Layout::Directory:
            // Something exists at the path but can't be read as a file, so this must not pass for
            // a missing file, which would turn the lock off.
            std::filesystem::create_directories(home.hash_file());
            break;
        case Layout::FileWithoutReadPermission:
            write_file(home.hash_file(), c.contents);
            std::filesystem::permissions(home.hash_file(), std::filesystem::perms::none);
            // mkdtemp makes the root accessible to its owner only. Without this step the child
            // could be stopped at a directory, and the case would say nothing about the file's own
            // permissions.
            tarnwick_test::open_for_others(home.data_dir(), home.path());
            EXPECT_EQ(read_as_unprivileged_user(home.hash_file()), c.expected);
            // The checks below run in this process, which may be root and able to read the file
            // after all.
            return;
    }

    auto app = tarnwick_test::make_app(home);
    auto state = load_app_lock_state(*app);
    // The path is kept even when no file exists, since enabling the lock later needs a place to
    // write.
    ASSERT_TRUE(state->hash_path.has_value());
    EXPECT_EQ(*state->hash_path, home.hash_file());
    auto guard = state->data.lock();
    ASSERT_TRUE(guard.has_value());
    EXPECT_EQ((*guard)->stored_hash, c.expected);
    // Only off starts unlocked; an unreadable file is treated like a lock that is on.
    EXPECT_EQ((*guard)->unlocked, std::holds_alternative<StoredHashOff>(c.expected));
    EXPECT_EQ((*guard)->failed_attempts, 0u);
    EXPECT_FALSE((*guard)->locked_until.has_value());
    // current_lock_status needs the same mutex, so the guard has to go before the call below.
    guard->unlock();

    // The file is only read, never created or changed.
    if (c.layout == Layout::Absent) {
        EXPECT_FALSE(std::filesystem::exists(home.hash_file()));
    }
    auto status = current_lock_status(*state);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->enabled, !std::holds_alternative<StoredHashOff>(c.expected));
    EXPECT_EQ(status->unlocked, std::holds_alternative<StoredHashOff>(c.expected));
}

// A std::string, so the cases can add line ends and stray bytes with +.
const std::string kValid = kValidPhc;

// White space around the hash is trimmed, Unicode spaces included, but inside it makes the file
// unreadable. Both salt and hash must be present. The algorithm and its parameters are not judged
// at this stage, so a well-formed scrypt string still means on. Invalid UTF-8 is refused before
// trimming can hide it: the overlong pair in front of a valid hash would look like a space to a
// lax decoder.
INSTANTIATE_TEST_SUITE_P(
    Cases, HashFileAtStartUp,
    ::testing::Values(
        FileCase{"absent", Layout::Absent, "", StoredHashOff{}},
        FileCase{"valid", Layout::File, kValid, StoredHashOn{kValid}},
        FileCase{"valid_with_line_end", Layout::File, kValid + "\n", StoredHashOn{kValid}},
        FileCase{"valid_with_crlf", Layout::File, kValid + "\r\n", StoredHashOn{kValid}},
        FileCase{"valid_in_spaces_and_unicode_space", Layout::File, "  \t" + kValid + " \u00A0\u3000",
                 StoredHashOn{kValid}},
        FileCase{"empty", Layout::File, "", StoredHashUnreadable{}},
        FileCase{"white_space_only", Layout::File, " \n\t \r\n", StoredHashUnreadable{}},
        FileCase{"not_phc", Layout::File, "hunter2", StoredHashUnreadable{}},
        FileCase{"phc_without_hash", Layout::File, "$argon2id$v=19$m=19456,t=2,p=1$c29tZXNhbHRzb21lc2FsdA",
                 StoredHashUnreadable{}},
        FileCase{"phc_without_salt", Layout::File, "$argon2id$v=19$m=19456,t=2,p=1", StoredHashUnreadable{}},
        FileCase{"phc_with_broken_b64_hash", Layout::File, "$argon2id$v=19$m=19456,t=2,p=1$c29tZXNhbHQ$ab=c",
                 StoredHashUnreadable{}},
        FileCase{"another_algorithm", Layout::File, "$scrypt$ln=15,r=8,p=1$c29tZXNhbHQ$aGFzaGhhc2hoYXNoaGFzaA",
                 StoredHashOn{"$scrypt$ln=15,r=8,p=1$c29tZXNhbHQ$aGFzaGhhc2hoYXNoaGFzaA"}},
        FileCase{"other_parameters_and_no_version", Layout::File, "$argon2i$m=65536,t=3,p=4$c29tZXNhbHQ$aGFzaA",
                 StoredHashOn{"$argon2i$m=65536,t=3,p=4$c29tZXNhbHQ$aGFzaA"}},
        FileCase{"inner_white_space", Layout::File, "$argon2id$v=19$m=19456,t=2,p=1$c29tZXNhbHQ $aGFzaA",
                 StoredHashUnreadable{}},
        FileCase{"directory", Layout::Directory, "", StoredHashUnreadable{}},
        FileCase{"not_utf8", Layout::File, kValid + "\xff\xfe", StoredHashUnreadable{}},
        FileCase{"not_utf8_overlong", Layout::File, "\xc0\xa0" + kValid, StoredHashUnreadable{}},
        FileCase{"no_read_permission", Layout::FileWithoutReadPermission, kValid, StoredHashUnreadable{}}),
    [](const ::testing::TestParamInfo<FileCase>& param_info) { return std::string(param_info.param.name); });

TEST(LoadAppLockState, UnresolvableDataDirectoryIsUnreadableWithoutPath) {
    // A relative HOME gives no usable data directory.
    auto app = tarnwick_test::make_app(std::map<std::string, std::string>{{"HOME", "relative/home"}});
    ::testing::internal::CaptureStderr();
    auto state = load_app_lock_state(*app);
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(printed.starts_with("[ERROR] App lock: data directory unavailable: ")) << printed;
    // One line end means the problem is reported once, on a single line.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
    EXPECT_FALSE(state->hash_path.has_value());
    auto status = current_lock_status(*state);
    ASSERT_TRUE(status.has_value());
    // Not knowing whether a hash exists counts as locked, so a broken environment does not open
    // the app.
    EXPECT_EQ(*status, (AppLockStatus{.enabled = true, .unlocked = false}));
}

// What a crash in the middle of enabling or changing the lock leaves behind.
TEST(LoadAppLockState, AStaleTemporaryHashIsRemovedAndNeverTakenForTheHash) {
    // Well formed but different from kValidPhc, so loading the temporary file by mistake would
    // show up as on, or as the wrong hash.
    const std::string other_phc = "$argon2id$v=19$m=19456,t=2,p=1$b3RoZXJzYWx0b3RoZXI$aGFzaGhhc2hoYXNoaGFzaA";
    for (bool hash_file_present : {false, true}) {
        SCOPED_TRACE(hash_file_present ? "with the hash file" : "without it");
        TempHome home;
        const auto temp = home.hash_file().parent_path() / "master_password.hash.tmp";
        write_file(temp, other_phc);
        if (hash_file_present) {
            write_file(home.hash_file(), kValidPhc);
        }
        auto state = load_app_lock_state(*tarnwick_test::make_app(home));
        EXPECT_FALSE(std::filesystem::exists(temp));
        auto guard = state->data.lock();
        if (hash_file_present) {
            // std::get throws if the state is not on, which also fails the test.
            EXPECT_EQ(std::get<StoredHashOn>((*guard)->stored_hash).phc, kValidPhc);
            std::string kept;
            std::getline(std::ifstream(home.hash_file()) >> std::noskipws, kept);
            EXPECT_EQ(kept, kValidPhc);
        } else {
            // A crash before the hash file was in place means that enabling never finished, so the
            // lock stays off.
            EXPECT_TRUE(std::holds_alternative<StoredHashOff>((*guard)->stored_hash));
        }
    }
}

TEST(AppLockStatusJson, HasExactlyEnabledThenUnlocked) {
    // Comparing the dumped text fixes the order of the keys as well as their values.
    EXPECT_EQ(serialize_app_lock_status({.enabled = true, .unlocked = false}).dump(),
              R"({"enabled":true,"unlocked":false})");
    EXPECT_EQ(serialize_app_lock_status({.enabled = false, .unlocked = true}).dump(),
              R"({"enabled":false,"unlocked":true})");
}

// One state of the lock and the gate's answer to it. With no expected error the gate must let the
// caller through.
struct GateCase {
    const char* name;
    std::optional<StoredHash> stored;  // none: nothing registered
    bool unlocked;
    bool poisoned;
    std::optional<std::string> expected_error;
};

void PrintTo(const GateCase& c, std::ostream* out) { *out << c.name; }

class UnlockGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(UnlockGate, PassesOnlyWhenNoLockOrUnlocked) {
    const GateCase& c = GetParam();
    TempHome home;
    auto app = tarnwick_test::make_app(home);
    // With nothing stored, no state is registered, and the gate must stay shut because it can't
    // know yet whether a lock exists.
    if (c.stored) {
        auto state = std::make_shared<AppLockState>();
        {
            // The inner scope ends this guard before the gate runs, as the gate reads the same
            // data under the mutex.
            auto guard = state->data.lock();
            (*guard)->stored_hash = *c.stored;
            (*guard)->unlocked = c.unlocked;
            if (c.poisoned) {
                // Marks the state as damaged without needing a real fault; the test after the
                // cases goes through an actual exception.
                guard->poison();
            }
        }
        app->state().manage(state);
    }
    auto gate = require_unlocked(*app);
    if (c.expected_error) {
        ASSERT_FALSE(gate.has_value());
        EXPECT_EQ(gate.error().message, *c.expected_error);
    } else {
        EXPECT_TRUE(gate.has_value()) << gate.error().message;
    }
}

// Off passes even with unlocked set to false, so the gate asks first whether a lock exists. The
// damaged case holds data that would pass on its own, off and unlocked, so its refusal can come
// only from the damage.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnlockGate,
    ::testing::Values(GateCase{"not_registered", std::nullopt, true, false, kLockedText},
                      GateCase{"off", StoredHashOff{}, false, false, std::nullopt},
                      GateCase{"on_locked", StoredHashOn{kValidPhc}, false, false, kLockedText},
                      GateCase{"on_unlocked", StoredHashOn{kValidPhc}, true, false, std::nullopt},
                      GateCase{"unreadable", StoredHashUnreadable{}, false, false, kLockedText},
                      GateCase{"damaged", StoredHashOff{}, true, true, kUnavailableText}),
    [](const ::testing::TestParamInfo<GateCase>& param_info) { return std::string(param_info.param.name); });

TEST(UnlockGate, DamageFromAFaultInsideAnOperationClosesItForGood) {
    TempHome home;
    auto app = tarnwick_test::make_app(home);
    auto state = std::make_shared<AppLockState>();
    app->state().manage(state);
    std::thread([&] {
        // The throw unwinds through the live guard, and that is what damages the state. It is
        // caught inside the thread because an exception leaving a thread function ends the
        // program.
        try {
            auto guard = lock_app_lock_state(*state);
            throw std::runtime_error("random source failed");
        } catch (const std::runtime_error&) {
        }
    }).join();
    // The second try shows that being refused once does not clear the damage.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto gate = require_unlocked(*app);
        ASSERT_FALSE(gate.has_value());
        EXPECT_EQ(gate.error().message, kUnavailableText);
    }
    // Neither the reset nor the event touch a damaged state.
    reset_app_lock_state(*app);
    // Still no status after the reset, so the reset did not bring the state back into use.
    EXPECT_FALSE(current_lock_status(*state).has_value());
}

TEST(AppLockChanged, CarriesTheCurrentStatus) {
    TempHome home;
    auto app = tarnwick_test::make_app(home);
    tarnwick_test::EventRecorder recorder;
    app->events().listen(kAppLockChangedEvent, [&](const webshell::Json& payload) { recorder.record(payload); });

    emit_app_lock_changed(*app);  // not registered yet: nothing
    EXPECT_TRUE(recorder.payloads().empty());

    auto state = std::make_shared<AppLockState>();
    {
        auto guard = state->data.lock();
        (*guard)->stored_hash = StoredHashOn{kValidPhc};
        (*guard)->unlocked = true;
    }
    // Registered only after the guard is gone, since emitting reads the status under the same
    // mutex.
    app->state().manage(state);
    emit_app_lock_changed(*app);
    ASSERT_EQ(recorder.payloads().size(), 1u);
    EXPECT_EQ(recorder.payloads()[0].dump(), R"({"enabled":true,"unlocked":true})");

    // The reset turns the lock off but emits nothing itself: the count goes from 1 to 2 through
    // the explicit call that follows.
    reset_app_lock_state(*app);
    emit_app_lock_changed(*app);
    ASSERT_EQ(recorder.payloads().size(), 2u);
    EXPECT_EQ(recorder.payloads()[1].dump(), R"({"enabled":false,"unlocked":true})");
}

// A default AppLockData has no lock, so the first answer is that the lock is not on. Unreadable
// counts as on and gets past that check, then fails as locked; only a stored hash together with
// unlocked passes here.
TEST(RequireLockOnAndUnlocked, NamesOffBeforeLocked) {
    AppLockData data;
    EXPECT_EQ(require_lock_on_and_unlocked(data).error().message, kNotOnText);
    data.stored_hash = StoredHashUnreadable{};
    EXPECT_EQ(require_lock_on_and_unlocked(data).error().message, kLockedText);
    data.stored_hash = StoredHashOn{kValidPhc};
    data.unlocked = true;
    EXPECT_TRUE(require_lock_on_and_unlocked(data).has_value());
}

}  // namespace
}  // namespace tarnwick_desktop_lib::app_lock
