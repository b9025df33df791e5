#include "secure_storage/keychain_lock.h"

#include <memory>

#include "core/task_runtime.h"

namespace tarnwick_desktop_lib::secure_storage {

void KeychainLock::Guard::release() {
    if (KeychainLock* owner = std::exchange(owner_, nullptr)) {
        owner->release_one();
    }
}

void KeychainLock::acquire(Continuation then) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (held_) {
            waiters_.push_back(std::move(then));
            return;
        }
        held_ = true;
    }
    then(Guard(this));
}

void KeychainLock::release_one() {
    Continuation next;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (waiters_.empty()) {
            held_ = false;
            return;
        }
        next = std::move(waiters_.front());
        waiters_.pop_front();
    }
    // The lock stays held and passes straight to the next waiter, on a task of its own.
    webshell::TaskRuntime::shared().spawn([this, next = std::move(next)] { next(Guard(this)); });
}

KeychainLock& keychain_lock() {
    // Never destroyed: tasks may still release it while the process ends.
    static KeychainLock* lock = new KeychainLock();
    return *lock;
}

}  // namespace tarnwick_desktop_lib::secure_storage
