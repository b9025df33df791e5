#!/usr/bin/env bash
# The unlock time with the product's Argon2 parameters against libargon2
# called directly: the "unlock" row of scripts/bench.sh, which shows the
# build's errors and log when the build fails and checks every run's answer.
#   usage: scripts/bench-unlock.sh    (BENCH_RUNS, BENCH_BUILD as for bench.sh)
set -euo pipefail
exec "$(dirname "$0")/bench.sh" unlock
