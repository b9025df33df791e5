#!/usr/bin/env bash
# Prints the unlock time with the product's Argon2 parameters (median of 20).
#   scripts/bench-unlock.sh [build-dir]     (default: build/bench, a release build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build/bench}
if [[ ! -f "$build_dir/build.ninja" ]]; then
  cmake -S "$root/desktop/native" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build_dir" --target bench_unlock >/dev/null
"$build_dir/tests/app_lock/bench_unlock"
