#pragma once
// A mutex around a value that remembers a holder that failed while holding it.
//
// A "failure while holding" is an exception unwinding through the guard (the
// program's panic, see panic.h) or an explicit poison(). Later lockers get a
// PoisonError instead of the guard, as several user-facing texts depend on it.
#include <exception>
#include <expected>
#include <mutex>
#include <string>
#include <utility>

namespace webshell {

struct PoisonError {
    std::string message = "poisoned lock: another task failed inside";
};

template <class T>
class PoisonableMutex {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)),
              lock_(std::move(other.lock_)),
              exceptions_at_entry_(other.exceptions_at_entry_) {}
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        ~Guard() {
            if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_at_entry_) {
                owner_->poisoned_ = true;
            }
        }
        T& operator*() { return owner_->value_; }
        T* operator->() { return &owner_->value_; }
        // Marks the lock as failed for every later holder.
        void poison() { owner_->poisoned_ = true; }
        void unlock() {
            if (owner_ != nullptr) {
                lock_.unlock();
                owner_ = nullptr;
            }
        }

    private:
        friend class PoisonableMutex;
        Guard(PoisonableMutex* owner, std::unique_lock<std::mutex> lock)
            : owner_(owner), lock_(std::move(lock)), exceptions_at_entry_(std::uncaught_exceptions()) {}
        PoisonableMutex* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_at_entry_;
    };

    PoisonableMutex() = default;
    explicit PoisonableMutex(T value) : value_(std::move(value)) {}
    PoisonableMutex(const PoisonableMutex&) = delete;
    PoisonableMutex& operator=(const PoisonableMutex&) = delete;

    std::expected<Guard, PoisonError> lock() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (poisoned_) {
            return std::unexpected(PoisonError{});
        }
        return Guard(this, std::move(lock));
    }

    bool is_poisoned() {
        std::lock_guard<std::mutex> lock(mutex_);
        return poisoned_;
    }

private:
    std::mutex mutex_;
    bool poisoned_ = false;  // guarded by mutex_
    T value_;
};

}  // namespace webshell
