#!/usr/bin/env bash
# Measures the cold start: from the process start to the start page's first
# script running (its "tarnwick:first-script" performance mark), in the real
# window under Xvfb. Needs a test build (the page probe exists only there).
# Usage: bench-cold-start.sh [build-dir] [runs]   (defaults: build/test, 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build/test}
runs=${2:-5}
exe="$build_dir/tarnwick"
if [ ! -x "$exe" ]; then
  echo "no executable at $exe; build a test build first (./scripts/build.sh $build_dir -DTARNWICK_TEST_BUILD=ON)" >&2
  exit 1
fi
export TARNWICK_EXE="$exe" BENCH_RUNS="$runs"
exec "$root/desktop/native/tests/e2e/run_in_session.sh" python3 "$root/desktop/native/tests/e2e/bench_cold_start.py"
