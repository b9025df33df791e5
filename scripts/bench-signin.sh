#!/usr/bin/env bash
# Figures of the sign-in side: backend-ready to the first workspace screen with a
# session restored from the keyring, and the start page's compressed script.
# Usage: bench-signin.sh [test build dir] (default build/test, configured with TARNWICK_TEST_BUILD=ON)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-$root/build/test}" && pwd)
cmake --build "$build_dir" --target tarnwick >/dev/null
export TARNWICK_EXE="$build_dir/tarnwick" TARNWICK_BUILD_DIR="$build_dir" TARNWICK_TEST_TOOLS="$build_dir/tests/tools"
exec "$root/desktop/native/tests/e2e/run_in_session.sh" python3 "$root/desktop/native/tests/e2e/bench_restored_session.py"
