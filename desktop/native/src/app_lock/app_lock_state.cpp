/*
 * Builds the app-lock state from the hash file at start-up and gives guarded access to it
 * afterwards. A missing file means the lock is off; one that cannot be read or parsed keeps the
 * app locked, so damage never opens it. Later reads go through lock_app_lock_state, which turns a
 * damaged mutex into an ordinary error. Status is copied out under the mutex and sent after its
 * release.
 */
#include "app_lock/app_lock_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app_lock/hash_file.h"
#include "app_lock/phc_string.h"
#include "app_lock/utf8_text.h"
#include "core/console.h"

namespace tarnwick_desktop_lib::app_lock {
namespace {

// A real hash file is under a hundred bytes; anything far larger is not one,
// and reading it whole would only cost memory.
constexpr size_t kMaxHashFileBytes = 64 * 1024;

// Missing is kept apart from Failed because only a file that does not exist may be taken as "no
// lock set".
enum class ReadOutcome { Read, Missing, Failed };

// On Failed, out may already hold part of the file, so look at the outcome before using the bytes.
ReadOutcome read_small_file(const std::filesystem::path& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only ENOENT means missing. A permission error, for example, is a failure and leaves the
        // app locked.
        return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
    }
    char buffer[4096];
    ReadOutcome outcome = ReadOutcome::Read;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            outcome = ReadOutcome::Failed;  // EISDIR for a directory in the file's place
            break;
        }
        if (n == 0) {
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
        // Tested after each chunk, so at most one 4096-byte buffer is read beyond the limit:
        // exactly 65536 bytes still pass, one more fails.
        if (out.size() > kMaxHashFileBytes) {
            outcome = ReadOutcome::Failed;
            break;
        }
    }
    ::close(fd);
    return outcome;
}

}  // namespace

webshell::Json serialize_app_lock_status(const AppLockStatus& status) {
    webshell::Json json = webshell::Json::object();
    json["enabled"] = status.enabled;
    json["unlocked"] = status.unlocked;
    return json;
}

StoredHash read_stored_hash(const std::filesystem::path& hash_path) {
    std::string bytes;
    switch (read_small_file(hash_path, bytes)) {
        case ReadOutcome::Missing:
            return StoredHashOff{};
        case ReadOutcome::Failed:
            return StoredHashUnreadable{};
        case ReadOutcome::Read:
            break;
    }
    if (!is_valid_utf8(bytes)) {
        return StoredHashUnreadable{};
    }
    // Trimming accepts a file that ends in a newline, and the trimmed text is what gets stored.
    std::string_view trimmed = trim_unicode_whitespace(bytes);
    auto phc = parse_phc_string(trimmed);
    // A PHC string can parse without salt or hash, but then there is nothing to check a password
    // against. The algorithm and its costs are not judged here.
    if (!phc || !phc->salt || !phc->hash) {
        return StoredHashUnreadable{};
    }
    return StoredHashOn{std::string(trimmed)};
}

std::shared_ptr<AppLockState> load_app_lock_state(const webshell::App& app) {
    auto state = std::make_shared<AppLockState>();
    auto data_dir = app.paths().app_data_dir();
    // Starts as Unreadable so that an unavailable data directory leaves the app locked; hash_path
    // then stays empty.
    StoredHash stored = StoredHashUnreadable{};
    if (!data_dir) {
        webshell::print_error_line("[ERROR] App lock: data directory unavailable: " + data_dir.error().message);
    } else {
        remove_stale_hash_temp(*data_dir);
        state->hash_path = *data_dir / kHashFileName;
        stored = read_stored_hash(*state->hash_path);
    }
    auto guard = state->data.lock();
    // A state nobody else has seen yet cannot be damaged.
    (*guard)->stored_hash = stored;
    (*guard)->unlocked = std::holds_alternative<StoredHashOff>(stored);
    (*guard)->failed_attempts = 0;
    (*guard)->locked_until.reset();
    return state;
}

webshell::Result<AppLockGuard> lock_app_lock_state(AppLockState& state) {
    auto guard = state.data.lock();
    if (!guard) {
        return webshell::fail(kUnavailableText);
    }
    // The mutex stays held for as long as the caller keeps the returned guard.
    return std::move(*guard);
}

AppLockStatus status_of(const AppLockData& data) {
    // Off reports unlocked whatever the flag says. Unreadable with the flag false gives enabled
    // true, unlocked false, the same as an ordinary locked run.
    const bool off = std::holds_alternative<StoredHashOff>(data.stored_hash);
    return AppLockStatus{.enabled = !off, .unlocked = off || data.unlocked};
}

webshell::Result<AppLockStatus> current_lock_status(AppLockState& state) {
    auto guard = lock_app_lock_state(state);
    if (!guard) {
        return std::unexpected(guard.error());
    }
    return status_of(**guard);
}

webshell::Status ensure_unlocked(bool unlocked) {
    if (!unlocked) {
        return webshell::fail(kLockedText);
    }
    return webshell::ok();
}

webshell::Status require_lock_on_and_unlocked(const AppLockData& data) {
    // Off is tested first, so a caller with no lock set hears that it is not on, whatever the
    // unlocked flag holds.
    if (std::holds_alternative<StoredHashOff>(data.stored_hash)) {
        return webshell::fail(kNotOnText);
    }
    return ensure_unlocked(data.unlocked);
}

void emit_app_lock_changed(webshell::App& app) {
    auto state = app.try_state<AppLockState>();
    if (!state) {
        return;
    }
    // The guard lives only inside this call, so listeners that react to the event do not find the
    // mutex held by the sender.
    auto status = current_lock_status(*state);
    if (!status) {
        return;
    }
    (void)app.events().emit(kAppLockChangedEvent, serialize_app_lock_status(*status));
}

// Changes memory only; the hash file is not touched here, and one still present would be read
// again at the next start.
void reset_app_lock_state(webshell::App& app) {
    auto state = app.try_state<AppLockState>();
    if (!state) {
        return;
    }
    auto guard = lock_app_lock_state(*state);
    if (!guard) {
        return;
    }
    (*guard)->stored_hash = StoredHashOff{};
    (*guard)->unlocked = true;
    (*guard)->failed_attempts = 0;
    (*guard)->locked_until.reset();
}

}  // namespace tarnwick_desktop_lib::app_lock
