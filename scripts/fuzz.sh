#!/usr/bin/env bash
# Fuzzes the parsers of outside input (deep links, opener URLs, file-system
# scopes, ZIP and tar.gz archives, the Deflate64 inflater, minisign keys and
# signatures, release manifests and package indexes, version and PHC strings)
# with libFuzzer, each target for a bounded time, in a clang build tree of its
# own. Run on demand; it is not part of the test command.
#   usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
# Environment: FUZZ_BUILD (build tree, default build/fuzz), FUZZ_JOBS (targets
# run side by side, default 2). Findings land in $FUZZ_BUILD/findings/<target>/;
# the exit status is 1 when any target found something.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build=${FUZZ_BUILD:-$root/build/fuzz}
jobs=${FUZZ_JOBS:-2}
all=(deep_link_fuzz url_scope_fuzz path_scope_fuzz zip_fuzz tar_gz_fuzz deflate_fuzz signature_fuzz manifest_fuzz
     version_fuzz)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

cc=$(command -v clang-16 || true)
cxx=$(command -v clang++-16 || true)
[ -n "$cxx" ] || { echo "clang-16 is missing: scripts/install-deps.sh installs it" >&2; exit 2; }

cmake -S "$root/desktop/native" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DTARNWICK_FUZZ=ON -DTARNWICK_BUILD_TESTS=OFF >/dev/null
echo "building ${targets[*]} in $build (log: $build/fuzz-build.log)"
cmake --build "$build" --parallel 3 --target "${targets[@]}" > "$build/fuzz-build.log" 2>&1 \
  || { tail -n 40 "$build/fuzz-build.log"; echo "build failed; see $build/fuzz-build.log" >&2; exit 1; }

seeds=$root/desktop/native/tests/fuzz/seeds
run_one() {
  local target=$1
  local corpus=$build/corpus/$target findings=$build/findings/$target
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings"
  # The kept corpus grows from run to run; the seeds in the repository stay small.
  local seed_dirs=()
  [ -d "$seeds/$target" ] && seed_dirs+=("$seeds/$target")
  local status=0
  (cd "$findings" && "$build/tests/fuzz/$target" "$corpus" "${seed_dirs[@]}" -max_total_time="$seconds" \
     -max_len=65536 -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 -artifact_prefix="$findings/") \
    > "$build/findings/$target.log" 2>&1 || status=$?
  local runs cov
  runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$build/findings/$target.log" | grep -oE '[0-9]+$' || echo 0)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$build/findings/$target.log" | tail -n 1 || true)
  local found
  found=$(find "$findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  printf '%-16s %4ss  %10s runs  %-22s findings: %s  (exit %s)\n' "$target" "$seconds" "$runs" "${cov:-cov: ?}" \
    "$found" "$status"
  [ "$status" -eq 0 ] && [ "$found" -eq 0 ]
}

failed=0
pids=()
names=()
for target in "${targets[@]}"; do
  run_one "$target" &
  pids+=($!)
  names+=("$target")
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
  fi
done
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
[ "$failed" -eq 0 ] || echo "findings: see $build/findings/" >&2
exit "$failed"
