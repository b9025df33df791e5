#pragma once
// Events: a name and a JSON payload, broadcast to every window and to native
// listeners. emit() only validates and queues, so it may be called while any
// application mutex is held; delivery happens later, in emission order, on the
// thread the poster chooses (the main thread in the running program).
#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "error.h"

namespace webshell {

using Json = nlohmann::ordered_json;

struct EventMessage {
    std::string name;
    Json payload;
};

// Always owned by a shared pointer: a queued delivery keeps its hub alive,
// so events emitted by the last holder of the application still arrive.
class EventHub : public std::enable_shared_from_this<EventHub> {
public:
    using Poster = std::function<void(std::function<void()>)>;
    using Listener = std::function<void(const Json& payload)>;
    using Sink = std::function<void(const EventMessage& message)>;
    using Id = uint64_t;

    explicit EventHub(Poster poster);

    // Fails when the name holds a character other than letters, digits, "-", "/", ":" and "_".
    Status emit(std::string_view name, Json payload);

    Id listen(std::string name, Listener listener);
    void unlisten(Id id);

    // A sink receives every event (a window's page bridge is one).
    Id add_sink(Sink sink);
    void remove_sink(Id id);

    static bool is_valid_event_name(std::string_view name);

private:
    void deliver_queued();

    Poster poster_;
    std::mutex queue_mutex_;
    std::deque<EventMessage> queue_;
    bool flush_scheduled_ = false;

    std::mutex receivers_mutex_;
    Id next_id_ = 1;
    std::map<Id, std::pair<std::string, Listener>> listeners_;
    std::map<Id, Sink> sinks_;
};

}  // namespace webshell
