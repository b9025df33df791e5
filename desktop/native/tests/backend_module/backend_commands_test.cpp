/*
 * Runs the page's backend commands against a supervisor world with a test backend and checks the
 * exact answers. Each command body goes through call, which wraps it in an Invoke and waits for
 * the responder. Some tests set the shared state by hand to reach one particular answer, others
 * start, restart and terminate a process and follow its events. The port, the starting flag and
 * the app lock are shared between the supervisor and the commands, so the order in which a command
 * looks at them decides its answer.
 */
#include "backend_module/backend_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <regex>

#include "sidecar/backend_start.h"
#include "sidecar/backend_stop.h"
#include "sidecar/supervisor_fixture.h"

namespace tarnwick_desktop_lib::backend_module {
namespace {

using namespace testing_support;

// On success value is the command's result, otherwise it is the error text.
struct Answer {
    bool success;
    webshell::Json value;
};

Answer call(void (*body)(webshell::Invoke), const webshell::AppHandle& app, const std::string& name) {
    // The responder's callback shares ownership of the promise, so the promise lives as long as an
    // answer can still arrive. A second answer would make set_value throw.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answer = promise->get_future();
    webshell::Invoke invoke{name, webshell::Json::object(), "main", app,
                            webshell::InvokeResponder([promise](bool success, const webshell::Json& value) {
                                promise->set_value(Answer{success, value});
                            })};
    body(std::move(invoke));
    EXPECT_EQ(answer.wait_for(10s), std::future_status::ready);
    return answer.get();
}

Answer get_port_of(const webshell::AppHandle& app) { return call(get_port, app, "get_port"); }

TEST(GetPort, AnswersInItsOrderOfTexts) {
    SupervisorWorld world;
    // The guard is released when the lambda returns, before get_port needs the same state.
    auto set = [&](uint16_t port, bool starting) {
        auto guard = world.state->lock();
        (*guard)->port = port;
        (*guard)->starting = starting;
    };
    // Not started, starting, started.
    set(0, false);
    EXPECT_EQ(get_port_of(world.app).value, "Backend not started");
    set(0, true);
    EXPECT_EQ(get_port_of(world.app).value, "Backend is starting, please wait");
    set(5001, true);
    // The starting flag is still set here, so this shows that a nonzero port wins over it.
    Answer port = get_port_of(world.app);
    EXPECT_TRUE(port.success);
    EXPECT_EQ(port.value, 5001);

    // The gate comes before the port.
    world.set_app_locked(true);
    Answer locked = get_port_of(world.app);
    EXPECT_FALSE(locked.success);
    EXPECT_EQ(locked.value, "Tarnwick is locked. Unlock the app to continue.");

    // The lock before the gate.
    if (auto guard = world.state->lock()) {
        // The app is still locked at this point. Getting the state error instead of the locked
        // text shows that the state is locked before the gate is consulted.
        guard->poison();
    }
    EXPECT_EQ(get_port_of(world.app).value, "Failed to lock AppState");
    world.set_app_locked(false);
}

TEST(GetPort, FollowsARealStart) {
    SupervisorWorld world;
    world.set_mode("serve 400");
    ASSERT_TRUE(sidecar::start_backend(world.app, world.state));
    // This relies on the backend not having announced its port yet; once "backend-ready" is out,
    // the answer is the port.
    EXPECT_EQ(get_port_of(world.app).value, "Backend is starting, please wait");
    ASSERT_TRUE(world.events.wait_for("backend-ready"));
    EXPECT_EQ(get_port_of(world.app).value, world.events.all()[0].payload);

    // The new mode would announce port 0 if a process were started. A port answered below
    // therefore means that the first backend was kept.
    world.set_mode("announce 0");
    ASSERT_TRUE(sidecar::start_backend(world.app, world.state));  // port 8xxx is running: no new start
    EXPECT_TRUE(get_port_of(world.app).success);
}

TEST(GetPort, PortZeroAnswersNotStarted) {
    SupervisorWorld world;
    world.set_mode("announce 0");
    ASSERT_TRUE(sidecar::start_backend(world.app, world.state));
    ASSERT_TRUE(world.events.wait_for("backend-ready"));
    // The event carries the announced 0 as it is, but in the state port 0 also stands for having
    // no port, so get_port cannot tell the two apart.
    EXPECT_EQ(world.events.all()[0].payload, 0);
    EXPECT_EQ(get_port_of(world.app).value, "Backend not started");
}

TEST(GetPort, WithoutManagedStateAnswersTheStateError) {
    SupervisorWorld world;
    // This app shares the world's paths but never gets the state managed, and its event hub drops
    // the tasks it is given. The command has to answer with an error text rather than fail on the
    // missing state.
    auto bare = std::make_shared<webshell::App>(std::make_shared<webshell::GeneratedContext>(), world.app->paths(),
                                                std::make_shared<webshell::EventHub>([](std::function<void()>) {}));
    EXPECT_EQ(get_port_of(bare).value,
              "state not managed for field `state` on command `get_port`. You must call `.manage()` before using this "
              "command");
}

Answer get_secret_of(const webshell::AppHandle& app) { return call(get_backend_secret, app, "get_backend_secret"); }

// "{pid} {secret}" per start, as the test backend read it from its environment.
std::vector<std::string> recorded_secrets(const SupervisorWorld& world) {
    std::ifstream in(world.control / "secrets.log");
    std::vector<std::string> secrets;
    for (std::string line; std::getline(in, line);) {
        // Keeps what follows the first space: "4711 ab12" gives "ab12". A line without a space is
        // kept whole, because npos + 1 wraps to 0.
        secrets.push_back(line.substr(line.find(' ') + 1));
    }
    return secrets;
}

TEST(BackendSecret, EachStartHandsANewSecretThroughTheEnvironmentOnly) {
    SupervisorWorld world;
    world.set_mode("serve 400");
    ASSERT_TRUE(sidecar::start_backend(world.app, world.state));
    // Only beside a port: the page never holds a secret without the process it belongs to.
    EXPECT_EQ(get_secret_of(world.app).value, "Backend is starting, please wait");
    ASSERT_TRUE(world.events.wait_for("backend-ready"));
    Answer first = get_secret_of(world.app);
    ASSERT_TRUE(first.success);
    const std::string secret = first.value.get<std::string>();
    // Exactly 64 lowercase hex digits, enough for 32 bytes.
    EXPECT_TRUE(std::regex_match(secret, std::regex("[0-9a-f]{64}"))) << secret;
    // The process must have read the very secret the page is given, and exactly one start must
    // have been recorded.
    EXPECT_EQ(recorded_secrets(world), std::vector<std::string>{secret});
    EXPECT_EQ(world.starts().at(0).find(secret), std::string::npos) << "the command line is readable by every user";

    ASSERT_TRUE(sidecar::restart_backend(world.app));
    // The first start already delivered one such event, so the wait is for the second; waiting for
    // one would return at once with the old backend's announcement.
    ASSERT_TRUE(world.events.wait_for("backend-ready", 2));
    Answer second = get_secret_of(world.app);
    ASSERT_TRUE(second.success);
    EXPECT_NE(second.value.get<std::string>(), secret);
    auto secrets = recorded_secrets(world);
    ASSERT_EQ(secrets.size(), 2u);
    // After the restart the page's answer must match the new process's secret, not the one handed
    // out before.
    EXPECT_EQ(secrets[1], second.value.get<std::string>());

    world.set_app_locked(true);
    EXPECT_EQ(get_secret_of(world.app).value, "Tarnwick is locked. Unlock the app to continue.");
    world.set_app_locked(false);
}

TEST(CheckBackendBinary, AnswersTheBinaryStatus) {
    SupervisorWorld installed;
    Answer yes = call(check_backend_binary, installed.app, "check_backend_binary");
    EXPECT_TRUE(yes.success);
    EXPECT_EQ(yes.value, (webshell::Json{{"installed", true}, {"path", installed.program.string()}}));

    SupervisorWorld missing(WorldOptions{.install_backend = false, .extra_env = {}});
    Answer no = call(check_backend_binary, missing.app, "check_backend_binary");
    EXPECT_TRUE(no.success);
    // Comparing the dumped text also fixes that path is present as null instead of being left out.
    EXPECT_EQ(no.value.dump(), R"({"installed":false,"path":null})");
}

TEST(TerminateAndRestartCommands, AnswerWithTheirTexts) {
    SupervisorWorld world;
    // Having nothing to terminate counts as success, with its own text.
    Answer none = call(terminate_backend, world.app, "terminate_backend");
    EXPECT_TRUE(none.success);
    EXPECT_EQ(none.value, "No active backend process to terminate");

    // No backend is running yet, so a restart also serves as a first start.
    Answer restarted = call(restart_backend, world.app, "restart_backend");
    EXPECT_TRUE(restarted.success);
    EXPECT_EQ(restarted.value, "Backend restarted successfully");
    // Waits until the backend is up, so that the terminate below meets an active process.
    ASSERT_TRUE(world.events.wait_for("backend-ready"));

    Answer terminated = call(terminate_backend, world.app, "terminate_backend");
    EXPECT_TRUE(terminated.success);
    EXPECT_EQ(terminated.value, "Backend terminated successfully");

    world.set_app_locked(true);
    // The refusal comes from the same gate as in get_port, here with the command's own prefix
    // before it. The lock is lifted before the checks.
    Answer refused = call(restart_backend, world.app, "restart_backend");
    world.set_app_locked(false);
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.value, "Failed to restart backend: Tarnwick is locked. Unlock the app to continue.");
}

}  // namespace
}  // namespace tarnwick_desktop_lib::backend_module
