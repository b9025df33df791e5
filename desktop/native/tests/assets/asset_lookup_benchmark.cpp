// Lookup plus decode from the table compiled into this build: the start page
// and the largest script. Not a test; run by hand:
//   /tmp/build/tests/assets/asset_lookup_benchmark
#include <benchmark/benchmark.h>

#include <string>

#include "assets/request_rules.h"
#include "lib/embedded_assets.h"

namespace {

// The table is created on the first call and kept in a static, so the returned reference stays
// valid and later calls measure lookups, not construction.
const webshell::AssetProvider& table() {
    static const auto assets = tarnwick_desktop_lib::embedded_assets();
    return *assets;
}

// Size means decoded size, so each script is decoded once here. On a tie the first one met wins,
// and a table without scripts gives an empty string.
std::string largest_script() {
    std::string best;
    size_t best_size = 0;
    for (const auto& entry : table().iter_embedded_assets()) {
        if (entry.asset_path.ends_with(".js")) {
            size_t size = table().get_embedded_asset(entry.asset_path)->size();
            if (size > best_size) {
                best_size = size;
                best = std::string(entry.asset_path);
            }
        }
    }
    return best;
}

void run_lookup(benchmark::State& state, const std::string& path) {
    size_t bytes = 0;
    for (auto _ : state) {
        auto decoded = table().get_embedded_asset(path);
        // Keeps the optimiser from dropping a decode whose result is otherwise hardly used.
        benchmark::DoNotOptimize(decoded);
        // A miss counts as 0 bytes, so a wrong path shows up as a decoded_bytes counter of 0.
        bytes = decoded ? decoded->size() : 0;
    }
    state.SetLabel(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["decoded_bytes"] = static_cast<double>(bytes);
}

void BM_StartPage(benchmark::State& state) { run_lookup(state, "/index.html"); }
// The search for the largest script finishes before run_lookup enters its timed loop, so it does
// not count towards the result.
void BM_LargestScript(benchmark::State& state) { run_lookup(state, largest_script()); }
void BM_Miss(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(table().get_embedded_asset("/no/such/asset.js"));
    }
}
// Times the work for one page: resolving "/" and then extending a policy with the hashes of the
// start page.
void BM_StartPageServed(benchmark::State& state) {
    for (auto _ : state) {
        auto served = webshell::assets::resolve_request(table(), "/");
        benchmark::DoNotOptimize(served);
        auto policy = webshell::assets::policy_with_hashes("script-src 'self'", table().csp_hashes_for_page("/index.html"));
        benchmark::DoNotOptimize(policy);
    }
}

BENCHMARK(BM_StartPage);
BENCHMARK(BM_LargestScript);
BENCHMARK(BM_Miss);
BENCHMARK(BM_StartPageServed);

}  // namespace

BENCHMARK_MAIN();
