#!/usr/bin/env bash
# Installs what is missing, builds the shipped configuration and starts Tarnwick.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_TEST_BUILD=OFF
exec "$root/build/release/tarnwick" "$@"
