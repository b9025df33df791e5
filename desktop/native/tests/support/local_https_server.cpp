/*
 * Runs a Python HTTPS server as a child process for as long as the object lives. The constructor
 * first has a script write the certificates into the scratch directory, then forks the server and
 * blocks until it prints its port on a pipe. Later queries use that port and the request log in
 * the same directory, and the destructor kills and reaps the child.
 */
#include "support/local_https_server.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnwick_test {
namespace {

// Gives the program's exit code, 127 when it could not be executed, or -1 when a signal ended it.
// The argument pointers borrow from argv, which outlives the exec.
int run(const std::vector<std::string>& argv) {
    pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const auto& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

LocalHttpsServer::LocalHttpsServer(std::filesystem::path root) {
    const std::string fixtures = TARNWICK_HTTPS_FIXTURES;
    if (run({"/bin/sh", fixtures + "/make_test_ca.sh", certs_.path().string()}) != 0) {
        throw std::runtime_error("could not make the test CA");
    }
    int out[2];
    if (::pipe(out) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const std::vector<std::string> argv = {TARNWICK_PYTHON3,
                                           fixtures + "/https_server.py",
                                           "--root", root.string(),
                                           "--cert", (certs_ / "server.pem").string(),
                                           "--key", (certs_ / "server.key").string(),
                                           "--log", (certs_ / "requests.log").string()};
    pid_ = ::fork();
    if (pid_ == 0) {
        // The server must not outlive a test program that crashes or is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> args;
        for (const auto& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // With the parent's copy of the write end closed, a server that dies before printing yields
    // end of file here instead of blocking forever.
    FILE* lines = ::fdopen(out[0], "r");
    int port = 0;
    if (lines == nullptr || std::fscanf(lines, "PORT %d", &port) != 1) {
        // The destructor does not run when the constructor throws, so the stream and the child are
        // cleaned up here. The certs_ member is complete by then and still removes its directory.
        if (lines != nullptr) {
            std::fclose(lines);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        throw std::runtime_error("the test HTTPS server did not start");
    }
    std::fclose(lines);
    port_ = port;
}

LocalHttpsServer::~LocalHttpsServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string LocalHttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LocalHttpsServer::requests() const {
    std::vector<std::string> paths;
    // Read afresh on each call; without a log file yet, the list is empty.
    std::ifstream log(certs_ / "requests.log");
    for (std::string line; std::getline(log, line);) {
        paths.push_back(line);
    }
    return paths;
}

}  // namespace tarnwick_test
