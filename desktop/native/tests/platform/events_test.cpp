/*
 * Checks the event hub, which takes named messages from emit and hands them to sinks and listeners
 * later, through a poster function given at construction. The tests pass a poster that only stores
 * the work, so nothing is delivered until run_all is called and the moment of delivery is under
 * their control. Sinks see every message; a listener sees the payloads of the one name it asked
 * for.
 */
#include "core/events.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace webshell {
namespace {

// Collects posted work so the test decides when delivery happens.
struct ManualPoster {
    std::vector<std::function<void()>> pending;
    // Takes the batch out before running it, so work that posts more work does not change the
    // vector being walked; the new work waits for the next call.
    void run_all() {
        auto batch = std::move(pending);
        pending.clear();
        for (auto& work : batch) {
            work();
        }
    }
};

// The listener reads its payload as an int, so the text payload of backend-error would also break
// it if names were not matched. Three emits before the first run must leave a single posted flush
// that carries all three messages in order.
TEST(EventHub, EmitOnlyQueuesAndDeliversInOrderToSinksAndMatchingListeners) {
    ManualPoster poster;
    auto hub = std::make_shared<EventHub>([&](std::function<void()> work) { poster.pending.push_back(std::move(work)); });
    std::vector<std::string> seen_by_sink;
    std::vector<int> seen_by_listener;
    hub->add_sink([&](const EventMessage& message) { seen_by_sink.push_back(message.name); });
    hub->listen("backend-ready", [&](const Json& payload) { seen_by_listener.push_back(payload.get<int>()); });

    ASSERT_TRUE(hub->emit("backend-ready", 8000));
    ASSERT_TRUE(hub->emit("backend-error", "boom"));
    ASSERT_TRUE(hub->emit("backend-ready", 8001));
    EXPECT_TRUE(seen_by_sink.empty()) << "emit must not deliver inline";
    EXPECT_EQ(poster.pending.size(), 1u) << "one flush serves a burst";

    poster.run_all();
    EXPECT_EQ(seen_by_sink, (std::vector<std::string>{"backend-ready", "backend-error", "backend-ready"}));
    EXPECT_EQ(seen_by_listener, (std::vector<int>{8000, 8001}));
}

TEST(EventHub, AQueuedDeliveryOutlivesTheLastOwnerOfTheHub) {
    ManualPoster poster;
    auto seen = std::make_shared<std::vector<std::string>>();
    auto hub = std::make_shared<EventHub>([&](std::function<void()> work) { poster.pending.push_back(std::move(work)); });
    hub->add_sink([seen](const EventMessage& message) { seen->push_back(message.name); });
    // The message is only queued at this point. The work held by the poster must therefore keep
    // alive what it needs from the hub once the last outside pointer is gone.
    ASSERT_TRUE(hub->emit("backend-terminated", -1));
    hub.reset();  // a task that held the application last has ended
    poster.run_all();
    EXPECT_EQ(*seen, std::vector<std::string>{"backend-terminated"});
}

TEST(EventHub, UnlistenStopsDelivery) {
    ManualPoster poster;
    auto hub = std::make_shared<EventHub>([&](std::function<void()> work) { poster.pending.push_back(std::move(work)); });
    int calls = 0;
    auto id = hub->listen("x", [&](const Json&) { ++calls; });
    ASSERT_TRUE(hub->emit("x", nullptr));
    poster.run_all();
    hub->unlisten(id);
    // Emitting a name that nobody listens to any more still succeeds; the count of 1 comes from
    // the first round.
    ASSERT_TRUE(hub->emit("x", nullptr));
    poster.run_all();
    EXPECT_EQ(calls, 1);
}

TEST(EventHub, EventNamesAreChecked) {
    struct Case {
        const char* name;
        bool valid;
    };
    for (const Case& c : {Case{"backend-ready", true}, Case{"deep-link://new-url", true}, Case{"a_b:C/9", true},
                          Case{"", false}, Case{"has space", false}, Case{"semi;colon", false},
                          Case{"quote\"", false}}) {
        EXPECT_EQ(EventHub::is_valid_event_name(c.name), c.valid) << c.name;
    }
    // This poster drops its work, which is enough here: emit has to refuse the name by its return
    // value.
    auto hub = std::make_shared<EventHub>([](std::function<void()>) {});
    EXPECT_FALSE(hub->emit("bad name", nullptr));
}

}  // namespace
}  // namespace webshell
