// Unlock time with the product's Argon2 parameters: the blocking body of a
// correct unlock on a freshly started, locked state, 20 runs, median printed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app_lock/app_lock_commands.h"
#include "app_lock/master_password.h"
#include "app_lock_fixture.h"

int main() {
    using namespace tarnwick_desktop_lib::app_lock;
    constexpr int kRuns = 20;
    const std::string password = "a reasonably long master password";
    auto phc = hash_master_password(password);
    if (!phc) {
        std::fprintf(stderr, "hashing failed: %s\n", phc.error().message.c_str());
        return 1;
    }
    tarnwick_test::TempHome home;
    std::vector<double> millis;
    for (int run = 0; run < kRuns; ++run) {
        auto app = tarnwick_test::make_app(home);
        auto state = std::make_shared<AppLockState>();
        {
            auto guard = state->data.lock();
            (*guard)->stored_hash = StoredHashOn{*phc};
        }
        app->state().manage(state);
        const auto start = std::chrono::steady_clock::now();
        auto unlocked = app_lock_unlock_blocking(*app, password);
        const auto end = std::chrono::steady_clock::now();
        if (!unlocked || !*unlocked) {
            std::fprintf(stderr, "unlock failed\n");
            return 1;
        }
        millis.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(millis.begin(), millis.end());
    const double median = (millis[kRuns / 2 - 1] + millis[kRuns / 2]) / 2;
    std::printf("unlock with %s: median %.1f ms over %d runs (min %.1f ms, max %.1f ms)\n",
                phc->substr(0, phc->find('$', phc->find("p="))).c_str(), median, kRuns, millis.front(), millis.back());
    return 0;
}
