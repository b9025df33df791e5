/*
 * Checks a mutex that becomes unusable when its holder fails. The guard decides this as it is
 * destroyed: leaving through an exception while still holding the lock poisons it, and later calls
 * to lock return an error instead of the value.
 */
#include "core/poisonable_mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace webshell {
namespace {

TEST(PoisonableMutex, AFailureWhileHoldingPoisonsEveryLaterLock) {
    PoisonableMutex<int> mutex(1);
    try {
        auto guard = mutex.lock();
        ASSERT_TRUE(guard);
        **guard = 2;
        // Unwinding destroys the guard with the lock still held, possibly with a half-made change
        // behind it.
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(mutex.is_poisoned());
    EXPECT_FALSE(mutex.lock().has_value());
}

TEST(PoisonableMutex, ACleanReleaseAndAFailureAfterReleaseDoNotPoison) {
    PoisonableMutex<int> mutex(1);
    try {
        auto guard = mutex.lock();
        ASSERT_TRUE(guard);
        // Once unlocked, the guard has nothing left to poison, although it is still destroyed by
        // the same kind of unwinding.
        guard->unlock();
        throw std::runtime_error("failed after releasing");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(mutex.is_poisoned());
    auto again = mutex.lock();
    ASSERT_TRUE(again);
    EXPECT_EQ(**again, 1);
}

TEST(PoisonableMutex, AFailureInAnotherThreadPoisonsTheSharedLock) {
    PoisonableMutex<int> mutex(0);
    std::thread([&] {
        // The exception has to be caught inside the thread, since one that escapes a thread
        // function ends the program.
        try {
            auto guard = mutex.lock();
            throw std::runtime_error("task failed");
        } catch (...) {
        }
    }).join();
    EXPECT_FALSE(mutex.lock().has_value());
}

}  // namespace
}  // namespace webshell
