#!/usr/bin/env bash
# The mongosh install of a ~100 MiB tar.gz from a loopback HTTPS server
# against a libarchive extraction of the same download: the "install" rows of
# scripts/bench.sh, whose every run checks the installed files and digests, so
# a failed install fails the benchmark instead of counting as a fast run.
#   usage: scripts/bench-mongosh-install.sh    (BENCH_RUNS, BENCH_BUILD as for bench.sh)
set -euo pipefail
exec "$(dirname "$0")/bench.sh" install
