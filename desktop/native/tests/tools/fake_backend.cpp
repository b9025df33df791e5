// Stands in for the bundled backend program in tests.
//
// Behaviour comes from the first line of "$FAKE_BACKEND_CONTROL/mode" (read at
// every start, so a test can change it between restarts), else from
// $FAKE_BACKEND_MODE, else "serve":
//   serve [delay_ms]          after the delay, listen on 127.0.0.1 and announce the port
//   serve-stderr [delay_ms]   the same, announced on standard error
//   silent                    never announce a port
//   announce TEXT...          print "INFO:     Running FastAPI on port TEXT..." and listen
//   exit CODE [after_ms]      announce, then exit with CODE after the delay
// Connecting to the port and sending "GET /crash" makes it exit with status 3.
// Each start appends "{pid} {args...} APP_CONFIG_DIR={value}" to
// "$FAKE_BACKEND_CONTROL/starts.log", and "{pid} {monotonic ns}" to "start_times.log"
// (the clock is the machine's, so a test can compare it with its own). A forked witness owns standard input, so
// what the application writes there is recorded even when the backend is
// killed right after: the line "shutdown" appends "{backend pid} shutdown" to
// "$FAKE_BACKEND_CONTROL/stdin.log".
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string control_dir() {
    const char* dir = std::getenv("FAKE_BACKEND_CONTROL");
    return dir != nullptr ? dir : "";
}

void append(const std::string& name, const std::string& line) {
    if (control_dir().empty()) {
        return;
    }
    std::ofstream out(control_dir() + "/" + name, std::ios::app);
    out << line << "\n";
    out.flush();
}

std::vector<std::string> mode_words() {
    std::string line;
    if (!control_dir().empty()) {
        std::ifstream in(control_dir() + "/mode");
        std::getline(in, line);
    }
    if (line.empty()) {
        const char* mode = std::getenv("FAKE_BACKEND_MODE");
        line = mode != nullptr ? mode : "serve";
    }
    std::istringstream words(line);
    std::vector<std::string> result;
    for (std::string word; words >> word;) {
        result.push_back(word);
    }
    return result;
}

void sleep_ms(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void start_stdin_witness(pid_t backend) {
    pid_t witness = fork();
    if (witness != 0) {
        close(STDIN_FILENO);
        return;
    }
    // The witness keeps no output pipe open, so the backend's end is seen at once.
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    std::string pending;
    char buffer[256];
    for (;;) {
        ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            _exit(0);
        }
        pending.append(buffer, static_cast<size_t>(got));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            append("stdin.log", std::to_string(backend) + " " + line);
        }
    }
}

int listen_on_loopback() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
        std::perror("listen");
        std::exit(2);
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return fd;
}

int port_of(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

[[noreturn]] void serve(int fd) {
    for (;;) {
        int client = accept(fd, nullptr, nullptr);
        if (client < 0) {
            continue;
        }
        char request[1024] = {};
        ssize_t got = read(client, request, sizeof request - 1);
        if (got > 0 && std::string(request).find("GET /crash") != std::string::npos) {
            _exit(3);
        }
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        (void)!write(client, reply, sizeof reply - 1);
        close(client);
    }
}

void announce(const std::string& text, bool on_stderr) {
    std::FILE* stream = on_stderr ? stderr : stdout;
    std::fprintf(stream, "INFO:     Running FastAPI on port %s\n", text.c_str());
    std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now().time_since_epoch();
    append("start_times.log", std::to_string(getpid()) + " " +
                                  std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(started).count()));
    std::string record = std::to_string(getpid());
    for (int i = 1; i < argc; ++i) {
        record += " ";
        record += argv[i];
    }
    const char* config = std::getenv("APP_CONFIG_DIR");
    record += std::string(" APP_CONFIG_DIR=") + (config != nullptr ? config : "<unset>");
    append("starts.log", record);
    const char* secret = std::getenv("TARNWICK_BACKEND_SECRET");
    append("secrets.log", std::to_string(getpid()) + " " + (secret != nullptr ? secret : "<unset>"));
    start_stdin_witness(getpid());

    std::vector<std::string> words = mode_words();
    const std::string mode = words.empty() ? "serve" : words[0];
    std::printf("fake backend starting in mode %s\n", mode.c_str());
    std::fflush(stdout);

    if (mode == "silent") {
        for (;;) {
            pause();
        }
    }
    int fd = listen_on_loopback();
    if (mode == "serve" || mode == "serve-stderr") {
        if (words.size() > 1) {
            sleep_ms(std::stol(words[1]));
        }
        announce(std::to_string(port_of(fd)), mode == "serve-stderr");
    } else if (mode == "announce") {
        std::string text;
        for (size_t i = 1; i < words.size(); ++i) {
            text += (i > 1 ? " " : "") + words[i];
        }
        announce(text, false);
    } else if (mode == "exit") {
        announce(std::to_string(port_of(fd)), false);
        if (words.size() > 2) {
            sleep_ms(std::stol(words[2]));
        }
        return words.size() > 1 ? std::stoi(words[1]) : 1;
    }
    serve(fd);
}
