/*
 * Takes events from any thread and hands them out later in batches. emit queues a message, and the
 * first one since the last delivery posts deliver_queued through the poster; later ones ride
 * along. One mutex guards the queue and its flag, another the receivers, and neither is held while
 * a receiver runs.
 */
#include "events.h"

#include <vector>

namespace webshell {

EventHub::EventHub(Poster poster) : poster_(std::move(poster)) {}

bool EventHub::is_valid_event_name(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '/' || c == ':' || c == '_';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

Status EventHub::emit(std::string_view name, Json payload) {
    if (!is_valid_event_name(name)) {
        return fail("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
    }
    bool schedule = false;
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        queue_.push_back(EventMessage{std::string(name), std::move(payload)});
        schedule = !flush_scheduled_;
        flush_scheduled_ = true;
    }
    // Posting happens after the queue lock is released, since a poster that ran the task at once
    // would otherwise lock the same mutex twice. The captured pointer keeps the hub alive until
    // delivery.
    if (schedule) {
        poster_([self = shared_from_this()] { self->deliver_queued(); });
    }
    return ok();
}

void EventHub::deliver_queued() {
    std::deque<EventMessage> batch;
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        // Taking the whole queue and lowering the flag under one lock means an event emitted
        // during delivery starts a new batch and posts again, so none is left behind.
        batch.swap(queue_);
        flush_scheduled_ = false;
    }
    for (const EventMessage& message : batch) {
        // Receivers are copied for each message and called unlocked, so a callback may add or
        // remove receivers; the change counts from the next message on.
        std::vector<Sink> sinks;
        std::vector<Listener> listeners;
        {
            std::lock_guard<std::mutex> lock(receivers_mutex_);
            for (auto& [id, sink] : sinks_) {
                sinks.push_back(sink);
            }
            for (auto& [id, entry] : listeners_) {
                if (entry.first == message.name) {
                    listeners.push_back(entry.second);
                }
            }
        }
        for (auto& sink : sinks) {
            sink(message);
        }
        for (auto& listener : listeners) {
            listener(message.payload);
        }
    }
}

EventHub::Id EventHub::listen(std::string name, Listener listener) {
    std::lock_guard<std::mutex> lock(receivers_mutex_);
    Id id = next_id_++;
    listeners_.emplace(id, std::make_pair(std::move(name), std::move(listener)));
    return id;
}

void EventHub::unlisten(Id id) {
    std::lock_guard<std::mutex> lock(receivers_mutex_);
    listeners_.erase(id);
}

EventHub::Id EventHub::add_sink(Sink sink) {
    std::lock_guard<std::mutex> lock(receivers_mutex_);
    // Sinks and listeners draw from the same counter, so an id is never shared between the two
    // maps.
    Id id = next_id_++;
    sinks_.emplace(id, std::move(sink));
    return id;
}

void EventHub::remove_sink(Id id) {
    std::lock_guard<std::mutex> lock(receivers_mutex_);
    sinks_.erase(id);
}

}  // namespace webshell
