/*
 * Checks how the backend program is located and reported, each test in a fixture world of its own.
 * A status call answers with JSON and, for an installed program, also changes the file's mode, so
 * the first test reads the mode on both sides of the call. The lookup test compares the full
 * candidate list with the one path finally chosen, while the file is added first in one place and
 * then in the other.
 */
#include "sidecar/backend_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "sidecar/supervisor_fixture.h"

namespace tarnwick_desktop_lib::sidecar {
namespace {

using testing_support::SupervisorWorld;
using testing_support::WorldOptions;
namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type, so a
    // regular file with rw------- gives 0600.
    return info.st_mode & 07777;
}

TEST(BackendProgram, InstalledProgramIsReportedAndMadeExecutable) {
    SupervisorWorld world;
    // The program starts out without an execute bit, or the 0755 at the end would prove nothing.
    ASSERT_EQ(mode_of(world.program), 0600u);
    auto status = backend_binary_status(*world.app);
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(status->dump(), R"({"installed":true,"path":")" + world.program.string() + R"("})");
    EXPECT_EQ(mode_of(world.program), 0755u);
}

TEST(BackendProgram, MissingProgramIsNotInstalledWithNullPath) {
    SupervisorWorld world(WorldOptions{.install_backend = false, .extra_env = {}});
    auto status = backend_binary_status(*world.app);
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(status->dump(), R"({"installed":false,"path":null})");
}

TEST(BackendProgram, ResourceDirectoryComesFirstThenTheExecutablesDirectory) {
    // An application image: the resource directory is below $APPDIR, apart from the executable.
    SupervisorWorld probe(WorldOptions{.install_backend = false, .extra_env = {}});
    fs::path appdir = probe.root / "appdir";
    // The first world only lends its root directory, because APPDIR has to be in the environment
    // before this world is built.
    SupervisorWorld world(
        WorldOptions{.install_backend = false, .extra_env = {{"APPIMAGE", "/x.AppImage"}, {"APPDIR", appdir.string()}}});
    fs::path in_resources = appdir / "usr/lib/tarnwick/binaries/py_backend";
    auto candidates = backend_program_candidates(*world.app);
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0], in_resources);
    EXPECT_EQ(candidates[1], world.program);

    // Neither exists: the first candidate all the same.
    EXPECT_EQ(resolve_backend_program_path(*world.app).value(), in_resources);
    // Only beside the executable: found although the resource directory resolves.
    world.install_backend();
    EXPECT_EQ(resolve_backend_program_path(*world.app).value(), world.program);
    // Both: the resource directory wins.
    fs::create_directories(in_resources.parent_path());
    fs::copy_file(world.program, in_resources);
    EXPECT_EQ(resolve_backend_program_path(*world.app).value(), in_resources);
}

TEST(BackendProgram, NoCandidateAtAllFailsWithTheLookupText) {
    webshell::PathResolver paths(webshell::Environment(std::map<std::string, std::string>{{"HOME", "/tmp"}}), "com.tarnwick.app", "tarnwick", "");
    webshell::App app(std::make_shared<webshell::GeneratedContext>(), paths,
                      std::make_shared<webshell::EventHub>([](std::function<void()>) {}));
    // Having no candidate differs from having one that does not exist: here the status call fails
    // too, where the missing program above gave "installed":false.
    EXPECT_EQ(resolve_backend_program_path(app).error().message, "Could not resolve the bundled backend path");
    EXPECT_EQ(backend_binary_status(app).error().message, "Could not resolve the bundled backend path");
}

}  // namespace
}  // namespace tarnwick_desktop_lib::sidecar
