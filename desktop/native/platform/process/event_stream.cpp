/*
 * A mutex-guarded queue and a closed flag link the thread that pushes events to those that take
 * them. Changes are made under the lock and announced after it is released; waiters wake on an
 * event or on the close. What was queued before the close is still handed out.
 */
#include "process/event_stream.h"

namespace webshell::process {

void EventStream::push(ProcessEvent event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) {
            return;
        }
        queue_.push_back(std::move(event));
    }
    changed_.notify_all();
}

void EventStream::close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

std::optional<ProcessEvent> EventStream::next() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !queue_.empty() || closed_; });
    if (queue_.empty()) {
        return std::nullopt;
    }
    ProcessEvent event = std::move(queue_.front());
    queue_.pop_front();
    return event;
}

std::optional<ProcessEvent> EventStream::next_for(Duration timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // wait_for gives false on a timeout; true with an empty queue means the stream was closed.
    if (!changed_.wait_for(lock, timeout, [this] { return !queue_.empty() || closed_; }) || queue_.empty()) {
        return std::nullopt;
    }
    ProcessEvent event = std::move(queue_.front());
    queue_.pop_front();
    return event;
}

bool EventStream::ended() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_ && queue_.empty();
}

}  // namespace webshell::process
