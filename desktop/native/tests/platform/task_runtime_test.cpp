/*
 * Checks the shared task runtime: plain tasks, blocking work that returns a future, timers, and
 * what happens when a task panics. The runtime is one object for the whole process, so a test that
 * changes something global, such as the panic hook, puts it back. Results cross threads through
 * atomics, a mutex or promises, and the waits for tasks have a limit.
 */
#include "core/task_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>

#include "core/panic.h"
#include "core/poisonable_mutex.h"

namespace webshell {
namespace {

using namespace std::chrono_literals;

TEST(TaskRuntime, SpawnedTasksRunConcurrently) {
    // Two tasks that each wait for the other can only finish on two threads.
    std::latch both(2);
    std::atomic<int> done{0};
    for (int i = 0; i < 2; ++i) {
        TaskRuntime::shared().spawn([&] {
            both.arrive_and_wait();
            ++done;
        });
    }
    // The poll gives up after five seconds, so tasks that run one after another show as a failed
    // count instead of an endless wait here.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (done.load() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(done.load(), 2);
}

TEST(TaskRuntime, BlockingWorkHandsBackItsResult) {
    auto result = TaskRuntime::shared().spawn_blocking([] { return 42; });
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(result.get(), 42);
}

// The timers are set in the order 60, 30 and 1 ms, so recording 1, 2, 3 proves that the due time
// counts and not the order of the calls. The handles of the 30 and 1 ms timers are dropped at
// once, and those timers must still fire.
TEST(TaskRuntime, TimersFireInOrderAndCancelledOnesDoNot) {
    std::mutex mutex;
    std::vector<int> order;
    auto record = [&](int value) {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(value);
    };
    auto late = TaskRuntime::shared().after(60ms, [&] { record(3); });
    TaskRuntime::shared().after(30ms, [&] { record(2); });
    TaskRuntime::shared().after(1ms, [&] { record(1); });
    auto cancelled = TaskRuntime::shared().after(20ms, [&] { record(99); });
    cancelled.cancel();
    std::this_thread::sleep_for(300ms);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    (void)late;
}

TEST(TaskRuntime, APanickingTaskIsReportedPoisonsItsLockAndTheRuntimeGoesOn) {
    std::atomic<int> reports{0};
    std::string message;
    auto previous = replace_panic_hook([&](const PanicInfo& info) {
        message = info.message;
        ++reports;
    });
    PoisonableMutex<int> shared(0);
    std::promise<void> finished;
    TaskRuntime::shared().spawn([&] {
        // Declared before the guard and therefore destroyed after it: when the promise is
        // fulfilled, the lock has already been released and poisoned.
        struct Signal {
            std::promise<void>& done;
            ~Signal() { done.set_value(); }
        } signal{finished};
        auto guard = shared.lock();
        panic("worker broke");
    });
    ASSERT_EQ(finished.get_future().wait_for(5s), std::future_status::ready);
    // Leaves time for a report that arrives after the unwinding, before the hook is put back.
    std::this_thread::sleep_for(50ms);
    replace_panic_hook(previous);
    EXPECT_EQ(reports.load(), 1);
    EXPECT_EQ(message, "worker broke");
    EXPECT_TRUE(shared.is_poisoned());
    // The runtime must still take and finish work after a task has panicked.
    auto still_running = TaskRuntime::shared().spawn_blocking([] { return 1; });
    EXPECT_EQ(still_running.get(), 1);
}

}  // namespace
}  // namespace webshell
