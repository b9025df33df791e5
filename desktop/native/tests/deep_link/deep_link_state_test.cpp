/*
 * Exercises the state that holds the current deep link, and the registration of a URL scheme with
 * the Linux desktop. Links enter either as launch arguments, which are stored silently, or as
 * arguments of a later start, which are stored and also emitted through an event hub;
 * current_reply gives the stored link as a one-element list, or null. The registration tests write
 * a handler entry into a temporary directory and run the real desktop programs against it, so
 * those must be installed.
 */
#include "deep_link/deep_link_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <vector>

#include "temp_world.h"

namespace webshell::deep_link {
namespace {

namespace fs = std::filesystem;
using tarnwick_test::TempWorld;

// Stands in for a main loop: the hub's work is queued in posted, and its messages reach seen when
// deliver runs it. Both lambdas hold this, so a probe must not be copied or moved while its hub is
// in use.
struct HubProbe {
    std::vector<std::function<void()>> posted;
    std::vector<EventMessage> seen;
    std::shared_ptr<EventHub> hub =
        std::make_shared<EventHub>([this](std::function<void()> work) { posted.push_back(std::move(work)); });
    HubProbe() {
        hub->add_sink([this](const EventMessage& message) { seen.push_back(message); });
    }
    void deliver() {
        // The queue is emptied before its work runs, since work that posts more would otherwise
        // grow the vector being looped over. Such new work waits for the next deliver.
        auto batch = std::move(posted);
        posted.clear();
        for (auto& work : batch) {
            work();
        }
    }
};

const std::vector<std::string> kTarnwickSchemes{"tarnwick"};

TEST(DeepLinkState, ALaterLinkBecomesCurrentAndIsEmittedAsAOneElementList) {
    HubProbe probe;
    DeepLinkState state(kTarnwickSchemes);
    EXPECT_EQ(state.current_reply(), nullptr);

    // The scheme comes in capitals and is stored and emitted in lower case, while the rest of the
    // link keeps its spelling.
    EXPECT_TRUE(state.accept_args({"/usr/bin/tarnwick", "TARNWICK://oauth/callback?exchangeCode=1"}, *probe.hub));
    probe.deliver();
    ASSERT_EQ(probe.seen.size(), 1u);
    EXPECT_EQ(probe.seen[0].name, "deep-link://new-url");
    EXPECT_EQ(probe.seen[0].payload, Json::array({"tarnwick://oauth/callback?exchangeCode=1"}));
    EXPECT_EQ(state.current_reply(), Json::array({"tarnwick://oauth/callback?exchangeCode=1"}));

    // Anything else changes nothing and emits nothing.
    EXPECT_FALSE(state.accept_args({"/usr/bin/tarnwick"}, *probe.hub));
    EXPECT_FALSE(state.accept_args({"/usr/bin/tarnwick", "https://example.com/"}, *probe.hub));
    probe.deliver();
    EXPECT_EQ(probe.seen.size(), 1u);
    EXPECT_EQ(state.current_reply(), Json::array({"tarnwick://oauth/callback?exchangeCode=1"}));
}

TEST(DeepLinkState, TheStartUpLinkIsCurrentWithoutAnEvent) {
    DeepLinkState state(kTarnwickSchemes);
    EXPECT_TRUE(state.accept_launch_args({"/usr/bin/tarnwick", "tarnwick://oauth/callback?exchangeCode=7"}));
    EXPECT_EQ(state.current_reply(), Json::array({"tarnwick://oauth/callback?exchangeCode=7"}));
    // Having no scheme list at all means that no argument can count as a link.
    DeepLinkState unconfigured(std::nullopt);
    EXPECT_FALSE(unconfigured.accept_launch_args({"/usr/bin/tarnwick", "tarnwick://oauth/callback"}));
    EXPECT_EQ(unconfigured.current_reply(), nullptr);
}

SchemeRegistration registration_in(const TempWorld& world, Environment env) {
    // The directory lies inside the temporary world and env is meant for the programs that get
    // started, so both must belong to the same world, or xdg-mime would look elsewhere for the
    // entry.
    SchemeRegistration where;
    where.applications_dir = world.root() / "data/applications";
    where.handler_file_name = "tarnwick-handler.desktop";
    where.command_path = "/opt/Tarnwick/tarnwick";
    where.entry_name = "Tarnwick";
    where.environment = std::move(env);
    return where;
}

TEST(RegisterScheme, TheRealXdgMimeThenNamesOurHandlerEntry) {
    TempWorld world;
    Environment env = world.environment();
    SchemeRegistration where = registration_in(world, env);
    ASSERT_TRUE(register_scheme("tarnwick", where));

    fs::path entry = where.applications_dir / "tarnwick-handler.desktop";
    EXPECT_EQ(tarnwick_test::read_file(entry),
              "[Desktop Entry]\nType=Application\nName=Tarnwick\nExec=\"/opt/Tarnwick/tarnwick\" %u\n"
              "Terminal=false\nMimeType=x-scheme-handler/tarnwick\nNoDisplay=true\n");
    EXPECT_EQ(tarnwick_test::output_of({"xdg-mime", "query", "default", "x-scheme-handler/tarnwick"}, env),
              "tarnwick-handler.desktop\n");
    EXPECT_TRUE(fs::exists(where.applications_dir / "mimeinfo.cache")) << "update-desktop-database did not run";

    // The next start finds the entry up to date and leaves the file alone.
    struct stat before {};
    // A file replaced by a new one would have another inode, and one written in place another
    // modification time, so comparing both covers either way of rewriting.
    ASSERT_EQ(::stat(entry.c_str(), &before), 0);
    ASSERT_TRUE(register_scheme("tarnwick", where));
    struct stat after {};
    ASSERT_EQ(::stat(entry.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);

    // A moved program gets its new path into the entry.
    where.command_path = "/elsewhere/tarnwick";
    ASSERT_TRUE(register_scheme("tarnwick", where));
    EXPECT_NE(tarnwick_test::read_file(entry).find("Exec=\"/elsewhere/tarnwick\" %u\n"), std::string::npos);
}

TEST(RegisterScheme, AMissingDesktopProgramIsAnError) {
    TempWorld world;
    // Only update-desktop-database on PATH: xdg-mime is missing.
    fs::path bin = world.root() / "bin";
    fs::create_directories(bin);
    auto real = tarnwick_test::output_of({"sh", "-c", "command -v update-desktop-database"}, world.environment());
    ASSERT_FALSE(real.empty());
    // Drops the line break that ends the output of command -v; left in, it would become part of
    // the link target.
    real.pop_back();
    fs::create_symlink(real, bin / "update-desktop-database");
    auto result = register_scheme("tarnwick", registration_in(world, world.environment().with("PATH", bin.string())));
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("xdg-mime"), std::string::npos) << result.error().message;

    // With both programs missing the error names update-desktop-database, so that failure is
    // reported before xdg-mime is reached.
    auto none = register_scheme("tarnwick", registration_in(world, world.environment().with("PATH", "/nonexistent")));
    ASSERT_FALSE(none);
    EXPECT_NE(none.error().message.find("update-desktop-database"), std::string::npos) << none.error().message;
}

TEST(RegisterScheme, ADataDirectoryThatCannotHoldTheEntryIsAnError) {
    TempWorld world;
    // A plain file where the data directory should be: fails even for root.
    tarnwick_test::write_file(world.root() / "data", "not a directory");
    auto result = register_scheme("tarnwick", registration_in(world, world.environment()));
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("could not create"), std::string::npos) << result.error().message;
}

}  // namespace
}  // namespace webshell::deep_link
