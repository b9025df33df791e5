// The page's event channel: only listened events, in order, one script per batch.
#include <gtest/gtest.h>

#include "bridge/event_channel.h"

namespace webshell::bridge {
namespace {

// offer() returns true only for the event that starts a batch. An event nobody listens to and an
// event joining a waiting batch both return false, so false alone does not mean the event was
// dropped.
TEST(EventChannel, BatchesListenedEventsInOrder) {
    EventChannel channel;
    EXPECT_FALSE(channel.offer({"ignored", 1}));
    channel.listen("progress");
    EXPECT_TRUE(channel.offer({"progress", Json{{"seq", 0}}}));   // first of a batch: schedule a flush
    EXPECT_FALSE(channel.offer({"ignored", 2}));
    EXPECT_FALSE(channel.offer({"progress", Json{{"seq", 1}}}));  // already scheduled
    // Taking the script empties the queue. The typeof guard makes the script do nothing in a page
    // that has not defined the function.
    EXPECT_EQ(channel.take_script(),
              R"(typeof __TARNWICK_DELIVER__==="function"&&__TARNWICK_DELIVER__([["progress",{"seq":0}],["progress",{"seq":1}]]);)");
    EXPECT_EQ(channel.take_script(), "");
    // The queue was drained, so this event starts a new batch and asks for a flush again.
    EXPECT_TRUE(channel.offer({"progress", "next"}));
}

TEST(EventChannel, ListenersAreCountedAndResetWithTheDocument) {
    EventChannel channel;
    channel.listen("a");
    channel.listen("a");
    channel.unlisten("a");
    EXPECT_TRUE(channel.listens("a"));
    // Two listens need two unlistens: the count goes 2, 1, 0, and only at 0 does listening stop.
    channel.unlisten("a");
    EXPECT_FALSE(channel.listens("a"));
    channel.unlisten("never");
    channel.listen("b");
    channel.offer({"b", 1});
    // The reset also discards the queued event, so it cannot reach the next document.
    channel.reset();
    EXPECT_FALSE(channel.listens("b"));
    EXPECT_EQ(channel.take_script(), "");
}

TEST(EventChannel, PayloadTextIsEscapedAndBadUtf8Replaced) {
    EventChannel channel;
    channel.listen("x");
    channel.offer({"x", "</script>\"\n\u2028"});
    // A lone 0xFF byte is never valid UTF-8. It must come out as U+FFFD, whose bytes are EF BF BD.
    channel.offer({"x", std::string("\xff")});
    std::string script = channel.take_script();
    EXPECT_NE(script.find(R"(["x","</script>\"\n)"), std::string::npos) << script;
    EXPECT_NE(script.find("\xEF\xBF\xBD"), std::string::npos) << script;
}

TEST(EventChannel, TenThousandEventsMakeOneScript) {
    EventChannel channel;
    channel.listen("burst");
    int flushes = 0;
    for (int i = 0; i < 10000; ++i) {
        flushes += channel.offer({"burst", Json{{"seq", i}}}) ? 1 : 0;
    }
    EXPECT_EQ(flushes, 1);
    std::string script = channel.take_script();
    EXPECT_NE(script.find(R"({"seq":9999}]]);)"), std::string::npos);
}

}  // namespace
}  // namespace webshell::bridge
