#!/usr/bin/env bash
# Installs what is missing, builds the shipped configuration and starts Tarnwick.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_TEST_BUILD=OFF

# The MongoDB stand-in with its sample data, on a free loopback port, for as long as the window is open.
mongo_standin="$root/standins/mongo-server"
{ "$root/scripts/npm-ci.sh" "$mongo_standin" && (cd "$mongo_standin" && npm run --silent build); } >&2
mongo_out=$(mktemp)
node "$mongo_standin/dist/cli.js" --port 0 --sample >"$mongo_out" &
mongo_pid=$!
trap 'kill -TERM "$mongo_pid" 2>/dev/null; wait "$mongo_pid" 2>/dev/null; rm -f "$mongo_out"' EXIT
until grep -q "ready on port" "$mongo_out"; do
  kill -0 "$mongo_pid" 2>/dev/null || { echo "the MongoDB stand-in did not start" >&2; exit 1; }
  sleep 0.2
done
echo "MongoDB stand-in (sample data): $(sed -n 2p "$mongo_out")"

"$root/build/release/tarnwick" "$@"
