#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the front-end's checks,
# the native suite (unit and end-to-end), and the native suite again under
# AddressSanitizer with UndefinedBehaviorSanitizer in a build tree of its own,
# and the suites labelled "threads" under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/install-deps.sh"

if [ -f "$root/frontend/package.json" ]; then
  echo "== front-end: lint, type-check, unit tests"
  (cd "$root/frontend" && npm run --silent check)
fi

echo "== native: test build"
"$root/scripts/build.sh" "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_TEST_BUILD=ON
(cd "$root/build/test" && ctest --output-on-failure --timeout 300 -j "$jobs")

echo "== native: AddressSanitizer + UndefinedBehaviorSanitizer"
"$root/scripts/build.sh" "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_TEST_BUILD=ON -DTARNWICK_SANITIZE=address-undefined
# The unit suites; the end-to-end runs of the real window are covered by the test build above.
# The fatal-signal report test is left out here: AddressSanitizer takes SIGSEGV for itself.
(cd "$root/build/asan" && ctest --output-on-failure --timeout 600 -j "$jobs" -E '^e2e\.|FatalSignalDeathTest')

echo "== native: ThreadSanitizer (suites labelled threads)"
"$root/scripts/build.sh" "$root/build/tsan" -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_TEST_BUILD=ON -DTARNWICK_SANITIZE=thread
(cd "$root/build/tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure --timeout 600 -j "$jobs" -L threads)
