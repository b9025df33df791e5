/*
 * Runs tasks on two pools of detached threads, one for asynchronous and one for blocking work, and
 * fires timers. A pool's submit queues a job, and a worker takes it out and runs it with panics
 * caught. The timer thread runs no task itself: it sleeps until the earliest entry is due and
 * submits that entry to the asynchronous pool. Each pool and the timer queue guard their state
 * with a mutex of their own.
 */
#include "task_runtime.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <queue>
#include <system_error>
#include <thread>
#include <vector>

#include "panic.h"

namespace webshell {

// Threads are started on demand up to a cap and then reused; idle ones wait for work.
class WorkerPool {
public:
    WorkerPool(std::string name, size_t max_threads) : name_(std::move(name)), max_threads_(max_threads) {}

    void submit(std::function<void()> job) {
        std::unique_lock<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        // A thread is added only when none is idle and the cap is not reached. At the cap the job
        // stays queued until a worker comes back for it.
        if (idle_ == 0 && threads_ < max_threads_) {
            ++threads_;
            lock.unlock();
            std::thread([this] { work_loop(); }).detach();
            return;
        }
        lock.unlock();
        ready_.notify_one();
    }

private:
    void work_loop() {
        set_current_thread_name(name_);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++idle_;
            // The condition is tested before sleeping, so a new worker finds the job queued before
            // it started, and a notification sent while it was busy is not lost.
            ready_.wait(lock, [this] { return !jobs_.empty(); });
            --idle_;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            // Released while the job runs, so other workers can proceed and the job may submit
            // more work.
            lock.unlock();
            run_catching_panics(job);
            lock.lock();
        }
    }

    const std::string name_;
    const size_t max_threads_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    size_t threads_ = 0;
    size_t idle_ = 0;
};

class TimerQueue {
public:
    explicit TimerQueue(WorkerPool* target) : target_(target) {
        // Started in the constructor body, when the mutex, condition and queue that loop uses are
        // already built.
        std::thread([this] { loop(); }).detach();
    }

    TimerHandle add(Duration delay, std::function<void()> task) {
        auto cancelled = std::make_shared<std::atomic<bool>>(false);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            entries_.push(Entry{std::chrono::steady_clock::now() + delay, sequence_++, cancelled, std::move(task)});
        }
        // Wakes the timer thread even if it is waiting for a later entry, as the new one may be
        // due sooner.
        changed_.notify_one();
        return TimerHandle(cancelled);
    }

private:
    struct Entry {
        std::chrono::steady_clock::time_point due;
        uint64_t sequence;
        std::shared_ptr<std::atomic<bool>> cancelled;
        std::function<void()> task;
        bool operator>(const Entry& other) const {
            // Used with std::greater, this puts the earliest due time on top; equal times leave
            // the queue in the order they were added.
            return due != other.due ? due > other.due : sequence > other.sequence;
        }
    };

    void loop() {
        set_current_thread_name("timers");
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (entries_.empty()) {
                changed_.wait(lock);
                continue;
            }
            auto due = entries_.top().due;
            if (std::chrono::steady_clock::now() < due) {
                // After waking, the top is read again, because an earlier timer may have arrived
                // meanwhile.
                changed_.wait_until(lock, due);
                continue;
            }
            Entry entry = entries_.top();
            entries_.pop();
            lock.unlock();
            // A cancelled entry stays queued until it is due and is dropped here.
            if (!entry.cancelled->load()) {
                auto cancelled = entry.cancelled;
                target_->submit([cancelled, task = std::move(entry.task)] {
                    // Checked again because cancel may come while the job waits for a worker. Once
                    // the task has started, cancelling has no effect on it.
                    if (!cancelled->load()) {
                        task();
                    }
                });
            }
            lock.lock();
        }
    }

    WorkerPool* target_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> entries_;
    uint64_t sequence_ = 0;
};

TaskRuntime& TaskRuntime::shared() {
    // Deliberately never destroyed: its threads outlive main().
    static TaskRuntime* runtime = new TaskRuntime();
    return *runtime;
}

TaskRuntime::TaskRuntime()
    : async_pool_(new WorkerPool("async-worker", 64)),
      blocking_pool_(new WorkerPool("blocking-worker", 32)),
      timers_(new TimerQueue(async_pool_)) {}

void TaskRuntime::spawn(std::function<void()> task) { async_pool_->submit(std::move(task)); }

// Jobs from spawn_blocking are packaged tasks, so their exceptions go into the future and do not
// reach the panic hook.
void TaskRuntime::submit_blocking(std::function<void()> job) { blocking_pool_->submit(std::move(job)); }

TimerHandle TaskRuntime::after(Duration delay, std::function<void()> task) {
    return timers_->add(delay, std::move(task));
}

bool spawn_detached_thread(std::string name, std::function<void()> body) {
    try {
        std::thread([name = std::move(name), body = std::move(body)] {
            if (!name.empty()) {
                set_current_thread_name(name);
            }
            // An exception leaving a thread's body would call std::terminate and end the process.
            run_catching_panics(body);
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace webshell
