#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. The phases below are
# independent and run side by side; each one's output goes to build/logs/<phase>.log,
# which is printed when the phase fails. Exits non-zero if any phase fails.
#   frontend  the front-end's lint, type-check and unit tests
#   standins  build and tests of every stand-in server (standins/*/package.json)
#   test      the test build: the application and what the end-to-end suites start, and
#             those suites (they start once the stand-ins are built)
#   asan      the unit suites under AddressSanitizer + UndefinedBehaviorSanitizer (the
#             one tree that runs every unit suite; the test tree runs only the one
#             AddressSanitizer cannot: the fatal-signal report)
#   tsan      the suites labelled "threads" under ThreadSanitizer
#   release   the shipped configuration, built and started once under Xvfb
#   drivercode  every golden file of the driver-code export compiled or parsed by its language's toolchain,
#             and the Node.js ones run against the MongoDB stand-in
# The test phase is the longest road. Its tree is built first with every core; the
# three side trees are then built one at a time, each with every core, slightly below
# its priority. Cores are shared out by these counts, never by the load average:
# that counts the whole machine, so any other work on it would hold a build to one job.
# The priorities stay close, because other work at the normal priority (a busy
# machine) would otherwise starve a phase niced far below it.
set -euo pipefail
set -m  # each phase in a process group of its own, so an interrupt can end it whole
root=$(cd "$(dirname "$0")/.." && pwd)
native="$root/desktop/native"
jobs=$(nproc)
# Line tables are all the test trees need (sanitizer reports, the panic report's
# frames); full debug information doubles what the compiler and linker write.
line_tables=(-DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
# The test and sanitizer trees are built once from nothing, so each target is one unit
# (it parses the common headers once; a rebuild after an edit compiles more).
one_off_build=(-DCMAKE_UNITY_BUILD_BATCH_SIZE=0)
# The sanitizer trees run each unit-test program once, all its tests in one process:
# under a sanitizer a process start costs more than most tests.
whole_suites=(-DTARNWICK_WHOLE_SUITES=ON)
"$root/scripts/install-deps.sh" --debian-only

logs="$root/build/logs"
mkdir -p "$logs"
rm -f "$logs"/*.log "$logs"/*.cpu "$logs"/*.done "$logs"/*.built
standins_built="$logs/standins.built"

# One side tree builds at a time, with every core, once the tree before it is built
# (or its phase has ended): the test tree, then asan (the largest), release and tsan.
side_build() {
  local after=$1 name=$2
  shift 2
  while [ ! -e "$logs/$after.built" ] && [ ! -e "$logs/$after.done" ]; do sleep 2; done
  if TARNWICK_BUILD_JOBS=$jobs "$root/scripts/build.sh" "$@"; then
    touch "$logs/$name.built"
  else
    touch "$logs/$name.built"
    return 1
  fi
}

phase_frontend() {
  if [ -f "$root/frontend/package.json" ]; then
    "$root/scripts/npm-ci.sh" "$root/frontend"
    cd "$root/frontend"
    npm run --silent lint
    npm run --silent typecheck
    # Some unit tests start the stand-in servers, which the standins phase installs and builds;
    # they use that build rather than compile their own.
    while [ ! -e "$standins_built" ] && [ ! -e "$logs/standins.done" ]; do sleep 2; done
    TARNWICK_STANDINS_BUILT=1 npm run --silent test
  fi
}

phase_standins() {
  local manifest dir failed=0
  for manifest in "$root"/standins/*/package.json; do
    [ -f "$manifest" ] || continue
    dir=$(dirname "$manifest")
    echo "== $dir: npm ci, build"
    { "$root/scripts/npm-ci.sh" "$dir" && (cd "$dir" && npm run --silent build); } || failed=1
  done
  touch "$standins_built"
  for manifest in "$root"/standins/*/package.json; do
    [ -f "$manifest" ] || continue
    dir=$(dirname "$manifest")
    echo "== $dir: test"
    # compiled above: `npm test` would compile it again
    (cd "$dir" && npm run --silent test:built) || failed=1
  done
  return "$failed"
}

phase_test() {
  "$root/scripts/build.sh" "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_TEST_BUILD=ON "${line_tables[@]}" \
    "${one_off_build[@]}" --target e2e_suites --target diagnostics_test
  touch "$logs/test.built"
  # End-to-end flows may run against the stand-in servers.
  while [ ! -e "$standins_built" ] && [ ! -e "$logs/standins.done" ]; do sleep 2; done
  # A test that fails is run once more: one failing twice fails the run, and a first
  # failure stays in the log with its output (the machine is loaded by the other phases meanwhile).
  # A flow mostly waits on its window and stand-ins, so on a small machine half as many
  # again run as there are cores: on two cores kept busy beside them, -j 3 passed every
  # flow and finished before -j 4, where the flows fought for the processor and one suite
  # failed. A larger machine runs one a core, as it always has.
  local e2e_jobs=$(( jobs < 4 ? jobs * 3 / 2 : jobs ))
  cd "$root/build/test" &&
    ctest --output-on-failure --timeout 300 -j "$e2e_jobs" --repeat until-pass:2 -R '^e2e\.|^FatalSignalDeathTest\.'
}

phase_asan() {
  side_build test asan "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug \
    -DTARNWICK_TEST_BUILD=ON -DTARNWICK_SANITIZE=address-undefined "${line_tables[@]}" "${one_off_build[@]}" "${whole_suites[@]}" --target unit_suites
  # The end-to-end runs of the real window are covered by the test phase.
  # The fatal-signal report test is left out here: AddressSanitizer takes SIGSEGV for itself.
  cd "$root/build/asan" && ctest --output-on-failure --timeout 600 -j "$jobs" -E '^e2e\.|FatalSignalDeathTest'
}

phase_tsan() {
  side_build release tsan "$root/build/tsan" -DCMAKE_BUILD_TYPE=Debug \
    -DTARNWICK_TEST_BUILD=ON -DTARNWICK_SANITIZE=thread "${line_tables[@]}" "${one_off_build[@]}" "${whole_suites[@]}" --target thread_suites
  cd "$root/build/tsan" &&
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure --timeout 600 -j "$jobs" -L threads
}

phase_release() {
  side_build asan release "$root/build/release" -DCMAKE_BUILD_TYPE=Release \
    -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_TEST_BUILD=OFF
  TARNWICK_EXE="$root/build/release/tarnwick" \
    "$native/tests/e2e/run_in_session.sh" python3 "$native/tests/e2e/shipped_start.py"
}

phase_drivercode() {
  # The Node.js goldens run against the MongoDB stand-in, which the standins phase builds.
  while [ ! -e "$standins_built" ] && [ ! -e "$logs/standins.done" ]; do sleep 2; done
  DRIVER_CODE_JOBS=2 python3 "$root/scripts/check-driver-code.py"
}

cpu_used() {
  local user system
  # The second line of `times` is the children's.
  { read -r _ && read -r user system; } <"$logs/$1.cpu" 2>/dev/null || { echo "processor time unknown"; return; }
  echo "processor time: user $user, system $system"
}

declare -A phase_pid phase_start
running=()
failed=()
start_phase() {
  local name=$1 niceness=$2
  # The processor time a phase used (children's user + system, from `times`)
  # says what it costs whatever else the machine was running.
  ( trap 'times >"$logs/$name.cpu"; touch "$logs/$name.done"' EXIT
    renice -n "$niceness" -p "$BASHPID" >/dev/null 2>&1 || true
    "phase_$name" ) </dev/null >"$logs/$name.log" 2>&1 &
  phase_pid[$name]=$!
  phase_start[$name]=$SECONDS
  running+=("$name")
  echo "== $name: started (log: $logs/$name.log)"
}
stop_all() {
  local name
  for name in "${running[@]}"; do kill -- "-${phase_pid[$name]}" 2>/dev/null || true; done
}
trap 'stop_all; exit 130' INT TERM

started_at=$SECONDS
start_phase test 0
start_phase standins 0
start_phase frontend 1
start_phase release 3
start_phase asan 3
start_phase tsan 3
start_phase drivercode 3

next_report=$((SECONDS + 60))
while [ "${#running[@]}" -gt 0 ]; do
  sleep 1
  still=()
  for name in "${running[@]}"; do
    if kill -0 "${phase_pid[$name]}" 2>/dev/null; then
      still+=("$name")
      continue
    fi
    minutes="$(( (SECONDS - phase_start[$name]) / 60 ))m$(( (SECONDS - phase_start[$name]) % 60 ))s"
    if wait "${phase_pid[$name]}"; then
      echo "== $name: passed in $minutes ($(cpu_used "$name"))"
    else
      echo "== $name: FAILED after $minutes ($(cpu_used "$name")); its log ($logs/$name.log):"
      cat "$logs/$name.log"
      echo "== end of $name's log"
      failed+=("$name")
    fi
  done
  running=("${still[@]}")
  if [ "${#running[@]}" -gt 0 ] && [ "$SECONDS" -ge "$next_report" ]; then
    for name in "${running[@]}"; do
      echo "== $name: running, $(tail -n 1 "$logs/$name.log" 2>/dev/null | cut -c1-150)"
    done
    next_report=$((SECONDS + 60))
  fi
done

total=$(( (SECONDS - started_at) / 60 ))m$(( (SECONDS - started_at) % 60 ))s
if [ "${#failed[@]}" -gt 0 ]; then
  echo "== FAILED: ${failed[*]} (all phases took $total)"
  exit 1
fi
echo "== all phases passed in $total"
