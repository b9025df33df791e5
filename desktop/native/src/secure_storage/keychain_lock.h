#pragma once
// The one lock that serialises every keychain operation of the process. It is
// asynchronous: a waiter holds no thread, it is a continuation that runs once
// the lock is handed to it. The holder's guard may be released on any thread
// (the blocking body releases it right after its Secret Service call), which
// rules out a std::mutex.
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace tarnwick_desktop_lib::secure_storage {

class KeychainLock {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        ~Guard() { release(); }
        // Hands the lock to the next waiter; later calls do nothing.
        void release();
        bool held() const { return owner_ != nullptr; }

    private:
        friend class KeychainLock;
        explicit Guard(KeychainLock* owner) : owner_(owner) {}
        KeychainLock* owner_;
    };

    using Continuation = std::function<void(Guard)>;

    // Runs then with the guard: at once on this thread when the lock is free,
    // otherwise as a new task on the runtime when the lock comes free, in
    // the order of the calls.
    void acquire(Continuation then);

private:
    void release_one();

    std::mutex mutex_;
    bool held_ = false;  // guarded by mutex_
    std::deque<Continuation> waiters_;
};

KeychainLock& keychain_lock();

}  // namespace tarnwick_desktop_lib::secure_storage
