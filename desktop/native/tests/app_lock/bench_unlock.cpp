// Unlock time with the product's Argon2 parameters against libargon2 called
// directly on the same PHC string, interleaved (floor, ours, floor, ours...).
// Ours is the blocking body of an unlock on a freshly started, locked state.
// Every run checks its answer before its time counts; a wrong answer ends the
// program with status 1, naming the run.
//   usage: bench_unlock RUNS [PASSWORD_FOR_OURS]
// One line a run: "unlock <floor ms> <ours ms>", after one warm-up run of each. PASSWORD_FOR_OURS (default:
// the password that was set) lets a caller prove that a wrong answer fails.
#include <argon2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app_lock/app_lock_commands.h"
#include "app_lock/master_password.h"
#include "app_lock_fixture.h"

namespace {
using Clock = std::chrono::steady_clock;

double millis_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}
}  // namespace

int main(int argc, char** argv) {
    using namespace tarnwick_desktop_lib::app_lock;
    const int runs = argc >= 2 ? std::atoi(argv[1]) : 0;
    if (runs < 1 || argc > 3) {
        std::fprintf(stderr, "usage: %s RUNS [PASSWORD_FOR_OURS]\n", argv[0]);
        return 2;
    }
    const std::string password = "a reasonably long master password";
    const std::string typed = argc == 3 ? argv[2] : password;
    auto phc = hash_master_password(password);
    if (!phc) {
        std::fprintf(stderr, "hashing failed: %s\n", phc.error().message.c_str());
        return 1;
    }
    std::printf("parameters %s\n", phc->substr(0, phc->find('$', phc->find("p="))).c_str());
    tarnwick_test::TempHome home;
    for (int run = 0; run <= runs; ++run) {
        const std::string label = run == 0 ? "unlock warm-up" : "unlock run " + std::to_string(run);
        auto start = Clock::now();
        const int verified = argon2id_verify(phc->c_str(), password.data(), password.size());
        const double floor_ms = millis_since(start);
        if (verified != ARGON2_OK) {
            std::fprintf(stderr, "%s: libargon2 rejected the password: %s\n", label.c_str(),
                         argon2_error_message(verified));
            return 1;
        }

        auto app = tarnwick_test::make_app(home);
        auto state = std::make_shared<AppLockState>();
        {
            auto guard = state->data.lock();
            (*guard)->stored_hash = StoredHashOn{*phc};
        }
        app->state().manage(state);
        start = Clock::now();
        auto unlocked = app_lock_unlock_blocking(*app, typed);
        const double ours_ms = millis_since(start);
        if (!unlocked) {
            std::fprintf(stderr, "%s: the unlock failed: %s\n", label.c_str(), unlocked.error().message.c_str());
            return 1;
        }
        if (!*unlocked) {
            std::fprintf(stderr, "%s: the unlock answered false for the right password\n", label.c_str());
            return 1;
        }
        if (run == 0) {
            continue;  // the warm-up: first touches of the memory and the code
        }
        std::printf("unlock %.3f %.3f\n", floor_ms, ours_ms);
        std::fflush(stdout);
    }
    return 0;
}
