/*
 * Checks the pkill sweep that catches backends no longer held as a child. The pattern text is
 * compared first, then the arguments handed to pkill, and last the pattern is tried with pgrep on
 * live processes, so nothing outside the test is killed.
 */
#include "sidecar/backend_sweep.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "process/process.h"
#include "sidecar/backend_program.h"
#include "sidecar/supervisor_fixture.h"

namespace tarnwick_desktop_lib::sidecar {
namespace {

using namespace testing_support;

// The shell receives the pattern in single quotes, so it must not contain one itself. No match
// gives an empty set.
std::set<pid_t> pgrep_exact(const std::string& pattern) {
    // pgrep only lists; it shares pkill's matching rules.
    std::string command = "pgrep -f -x '" + pattern + "'";
    std::set<pid_t> pids;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        for (int pid; std::fscanf(pipe, "%d", &pid) == 1;) {
            pids.insert(pid);
        }
        ::pclose(pipe);
    }
    return pids;
}

TEST(BackendSweep, PatternEscapesEveryPathAndAllowsArguments) {
    // The escaped dot keeps /opt/aXb from matching. Arguments may follow only after a space, so
    // py_backend2 does not match either.
    EXPECT_EQ(sweep_pattern({"/opt/a.b/binaries/py_backend"}), R"((/opt/a\.b/binaries/py_backend)( .*)?)");
    // Each path is escaped on its own before joining, so a | inside a path becomes \| while the
    // one between paths still separates them.
    EXPECT_EQ(sweep_pattern({"/x/(1)+[2]*?{3}|^$\\/py_backend", "/y/py_backend"}),
              R"((/x/\(1\)\+\[2\]\*\?\{3\}\|\^\$\\/py_backend|/y/py_backend)( .*)?)");
}

TEST(BackendSweep, RunsPkillOnTheRememberedPathsOnly) {
    SupervisorWorld world;
    ASSERT_TRUE(resolve_backend_program_path(*world.app));
    // Dropping earlier records makes the single call counted below this sweep's own.
    clear_recorded_pkill_calls();
    kill_lingering_backends();
    auto calls = recorded_pkill_calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 3u);
    EXPECT_EQ(calls[0][0], "-f");
    EXPECT_EQ(calls[0][1], "-x");
    EXPECT_EQ(calls[0][2], sweep_pattern({world.program})) << "one installation, one path";
}

TEST(BackendSweep, PatternMatchesOurBackendAndNotAProcessThatMerelyNamesIt) {
    SupervisorWorld world;
    world.set_mode("silent");
    // The program is spawned directly here, without the lookup that would make it executable.
    fs::permissions(world.program, fs::perms::owner_all);
    auto ours = webshell::process::spawn(
        {world.program, {"--config-path", "/some dir"}, world.app->paths().environment()});
    ASSERT_TRUE(ours) << ours.error().message;
    // An editor on a file of that name, and another copy of the program elsewhere.
    auto editor = webshell::process::spawn(
        {"/bin/sleep", {"30", world.program.string()}, world.app->paths().environment()});
    ASSERT_TRUE(editor);
    fs::path elsewhere = world.root / "other" / "binaries" / "py_backend";
    fs::create_directories(elsewhere.parent_path());
    fs::copy_file(world.program, elsewhere);
    auto other = webshell::process::spawn({elsewhere, {}, world.app->paths().environment()});
    ASSERT_TRUE(other);

    std::set<pid_t> matched = pgrep_exact(sweep_pattern({world.program}));
    EXPECT_TRUE(matched.count(ours->child->pid())) << "our backend must be swept";
    EXPECT_FALSE(matched.count(editor->child->pid()));
    EXPECT_FALSE(matched.count(other->child->pid()));
    // The checks above are EXPECTs, so a failing one still reaches this loop and the processes are
    // killed.
    for (auto* spawned : {&*ours, &*editor, &*other}) {
        (void)spawned->child->kill();
    }
}

}  // namespace
}  // namespace tarnwick_desktop_lib::sidecar
