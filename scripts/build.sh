#!/usr/bin/env bash
# Configures and builds one build tree. Usage: build.sh <build-dir> [cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1
shift
cmake -S "$root/desktop/native" -B "$build_dir" -G Ninja "$@" >/dev/null
# Ninja prints every step; keep only its errors and the last line.
cmake --build "$build_dir" --parallel "$(nproc)" > "$build_dir/build.log" 2>&1 || { cat "$build_dir/build.log"; exit 1; }
tail -n 1 "$build_dir/build.log"
