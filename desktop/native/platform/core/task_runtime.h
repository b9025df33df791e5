#pragma once
// The shared task runtime: a pool for asynchronous command bodies and
// supervisor tasks, a separate pool for blocking work (keyring, hashing, file
// deletion, package upgrades) and timers. Created on first use and kept for the
// life of the process (its threads are never joined, so process exit never
// waits on them and no static destructor races a running task).
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

#include "timings.h"

namespace webshell {

class WorkerPool;
class TimerQueue;

// Cancels a timer that has not fired yet. Copies share the same timer.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<std::atomic<bool>> cancelled) : cancelled_(std::move(cancelled)) {}
    void cancel() const {
        if (cancelled_) {
            cancelled_->store(true);
        }
    }
    bool is_cancelled() const { return cancelled_ && cancelled_->load(); }

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

class TaskRuntime {
public:
    static TaskRuntime& shared();

    // Runs a task on the asynchronous pool. A panic inside is reported and ends only that task.
    void spawn(std::function<void()> task);

    // Runs blocking work on its own pool and hands back its result.
    template <class F>
    auto spawn_blocking(F work) -> std::future<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        auto job = std::make_shared<std::packaged_task<R()>>(std::move(work));
        std::future<R> result = job->get_future();
        submit_blocking([job] { (*job)(); });
        return result;
    }

    // Runs task on the asynchronous pool after delay, unless cancelled first.
    TimerHandle after(Duration delay, std::function<void()> task);

    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

private:
    TaskRuntime();
    void submit_blocking(std::function<void()> job);

    WorkerPool* async_pool_;
    WorkerPool* blocking_pool_;
    TimerQueue* timers_;
};

// Starts a detached thread with the given name; false when it cannot be started.
bool spawn_detached_thread(std::string name, std::function<void()> body);

}  // namespace webshell
