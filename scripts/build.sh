#!/usr/bin/env bash
# Configures and builds one build tree.
# Usage: build.sh <build-dir> [cmake options...] [--target <name>]...
# Every step goes to <build-dir>/build.log; the terminal gets ninja's status line
# once a minute and, on failure, the errors and the name of the log.
# TARNWICK_BUILD_JOBS sets the parallel jobs (default: the usable cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1
shift
options=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = --target ]; then
    targets+=(--target "$2")
    shift 2
  else
    options+=("$1")
    shift
  fi
done
mkdir -p "$build_dir"
log="$build_dir/build.log"
if ! cmake -S "$root/desktop/native" -B "$build_dir" -G Ninja "${options[@]}" >"$build_dir/configure.log" 2>&1; then
  cat "$build_dir/configure.log" >&2
  echo "build.sh: configuring $build_dir failed; log: $build_dir/configure.log" >&2
  exit 1
fi

status_line() { grep -E '^\[[0-9]+/[0-9]+\]' "$log" | tail -n 1 | cut -c1-160 || true; }

echo "build.sh: building $build_dir (log: $log)"
cmake --build "$build_dir" --parallel "${TARNWICK_BUILD_JOBS:-$(nproc)}" "${targets[@]}" >"$log" 2>&1 &
build_pid=$!
next_report=$((SECONDS + 60))
while kill -0 "$build_pid" 2>/dev/null; do
  sleep 1
  if [ "$SECONDS" -ge "$next_report" ]; then
    echo "build.sh: $(status_line)"
    next_report=$((SECONDS + 60))
  fi
done
if ! wait "$build_pid"; then
  # Ninja's own lines are progress; what is left is the compiler's and ninja's errors.
  grep -vE '^\[[0-9]+/[0-9]+\] ' "$log" | tail -n 300 >&2
  echo "build.sh: the build of $build_dir failed; full log: $log" >&2
  exit 1
fi
echo "build.sh: $(status_line)"
