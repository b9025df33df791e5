#!/usr/bin/env bash
# The demo: installs what is missing, starts the MongoDB stand-in with sample
# data and the cloud stand-in on free loopback ports, builds the shipped
# configuration with its cloud origin pointing at that stand-in, and opens the
# window. Both stand-ins stop (by PID) when the window closes. Their data stays
# outside the repository, in the demo directory below.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
demo=${TARNWICK_DEMO_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/tarnwick-demo}
mkdir -p "$demo/cloud"
"$root/scripts/install-deps.sh"

port_is_free() {
  python3 -c 'import socket,sys; s=socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1])))' "$1" 2>/dev/null
}
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# The cloud origin is compiled in, so the demo keeps its port from run to run
# and the build redoes the front-end only when the port had to change.
cloud_port=$(cat "$demo/cloud-port" 2>/dev/null || true)
if [ -z "$cloud_port" ] || ! port_is_free "$cloud_port"; then
  cloud_port=$(free_port)
  echo "$cloud_port" >"$demo/cloud-port"
fi
cloud_origin="http://127.0.0.1:$cloud_port"

"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_TEST_BUILD=OFF \
  -DTARNWICK_CLOUD_ORIGIN="$cloud_origin"

# The Shell tab's mongosh: unless the application already has its own copy, the stand-in's npm
# mongosh goes where the application keeps the one it installs, so no download is needed.
bundled_mongosh="${XDG_DATA_HOME:-$HOME/.local/share}/com.tarnwick.app/mongosh/mongosh"
if [ ! -e "$bundled_mongosh" ]; then
  mkdir -p "$(dirname "$bundled_mongosh")"
  install -m 755 "$root/build/release/local-backend-launcher/mongosh" "$bundled_mongosh"
  echo "MongoDB Shell: the local backend stand-in's mongosh at $bundled_mongosh"
fi

pids=()
outputs=()
stop_all() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -f "${outputs[@]}"
}
trap stop_all EXIT

wait_for_line() { # file pid what
  until grep -q "ready on port" "$1"; do
    kill -0 "$2" 2>/dev/null || { echo "the $3 did not start:" >&2; cat "$1" >&2; exit 1; }
    sleep 0.2
  done
}

# The MongoDB stand-in with its sample data.
mongo_standin="$root/standins/mongo-server"
{ "$root/scripts/npm-ci.sh" "$mongo_standin" && (cd "$mongo_standin" && npm run --silent build); } >&2
mongo_out=$(mktemp)
outputs+=("$mongo_out")
node "$mongo_standin/dist/cli.js" --port 0 --sample >"$mongo_out" &
pids+=($!)
wait_for_line "$mongo_out" "${pids[-1]}" "MongoDB stand-in"
echo "MongoDB stand-in (sample data): $(sed -n 2p "$mongo_out")"

# The cloud stand-in, serving the front-end's export as its web origin (the mailed links open there).
cloud_standin="$root/standins/cloud"
{ "$root/scripts/npm-ci.sh" "$cloud_standin" && (cd "$cloud_standin" && npm run --silent build); } >&2
cloud_out=$(mktemp)
outputs+=("$cloud_out")
node "$cloud_standin/dist/cli.js" --port "$cloud_port" --data-dir "$demo/cloud" \
  --web-root "$root/build/release/tools/asset_table_generator/frontend-out" >"$cloud_out" &
pids+=($!)
wait_for_line "$cloud_out" "${pids[-1]}" "cloud stand-in"
echo "Cloud stand-in: $cloud_origin (accounts in $demo/cloud)"
# Every mail the stand-in sends (verification, password reset) is shown here.
tail -n +2 -f "$cloud_out" --pid "${pids[-1]}" &
pids+=($!)

"$root/build/release/tarnwick" "$@"
