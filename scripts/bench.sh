#!/usr/bin/env bash
# The benchmark table: every start-up, bridge, unlock and install figure of
# Tarnwick beside the same figure of a bare GTK + WebKitGTK window (the floor,
# desktop/native/bench/), runs interleaved under Xvfb in a private session.
# Not part of the test command. Installs what is missing and builds what it
# needs: a test build (the page probe and the event command exist only there) and
# the shipped build, whose start-up is timed on the screen.
#   usage: scripts/bench.sh [group...]      groups: start bridge unlock install idle find shell typing (default: all)
#   BENCH_RUNS   runs of each program per figure (default and least: 10)
#   BENCH_BUILD  the test build tree (default: build/test)
#   BENCH_SHIPPED_BUILD  the shipped build tree (default: build/release)
#   BENCH_SABOTAGE=install|unlock  gives our install a wrong digest, or our
#                unlock a wrong password: the benchmark must then fail.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BENCH_BUILD:-$root/build/test}
runs=${BENCH_RUNS:-10}
if ! [[ "$runs" =~ ^[0-9]+$ ]] || [ "$runs" -lt 10 ]; then
  echo "bench.sh: BENCH_RUNS must be a whole number of at least 10 (got $runs)" >&2
  exit 2
fi
groups=$(IFS=,; echo "$*")

step() {
  local name=$1
  shift
  if ! "$@"; then
    echo "bench.sh: FAILED at step \"$name\"" >&2
    exit 1
  fi
}

step "install the missing packages" "$root/scripts/install-deps.sh"
# build.sh shows the compiler's errors and names its full log when the build fails.
step "build $build_dir" env TARNWICK_BUILD_JOBS="${TARNWICK_BUILD_JOBS:-3}" "$root/scripts/build.sh" "$build_dir" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_TEST_BUILD=ON \
  --target tarnwick --target local_backend_standin --target tarnwick_floor --target bench_unlock \
  --target mongosh_install_bench

# The shipped configuration, for the start-up figures: no test switches, its backend beside it.
shipped_dir=${BENCH_SHIPPED_BUILD:-$root/build/release}
if [ -z "$groups" ] || [[ ",$groups," == *,start,* ]]; then
  step "build $shipped_dir" env TARNWICK_BUILD_JOBS="${TARNWICK_BUILD_JOBS:-3}" "$root/scripts/build.sh" "$shipped_dir" \
    -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_TEST_BUILD=OFF \
    --target tarnwick --target local_backend_standin
fi

frontend=$build_dir/tools/asset_table_generator/frontend-out
export TARNWICK_EXE="$build_dir/tarnwick" TARNWICK_BUILD_DIR="$build_dir" TARNWICK_TEST_TOOLS="$build_dir/tests/tools" \
  BENCH_FLOOR="$build_dir/bench/tarnwick_floor" \
  BENCH_UNLOCK="$build_dir/tests/app_lock/bench_unlock" BENCH_INSTALL="$build_dir/tests/shell_module/mongosh_install_bench" \
  BENCH_FRONTEND="$frontend" BENCH_SHIPPED="$shipped_dir/tarnwick" \
  BENCH_SHIPPED_FRONTEND="$shipped_dir/tools/asset_table_generator/frontend-out" BENCH_RUNS="$runs" BENCH_ONLY="$groups"
step "run the benchmark" "$root/desktop/native/tests/e2e/run_in_session.sh" python3 "$root/desktop/native/bench/bench.py"
