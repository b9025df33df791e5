#!/usr/bin/env bash
# Runs a command against a real Secret Service: gnome-keyring in a private
# D-Bus session, with a temporary HOME and XDG directories and a login keyring
# unlocked with a throw-away password.
#
#   with_keyring.sh [--without-secret-service] command [args...]
#
# --without-secret-service gives the same private session with no Secret
# Service on it, and none that the bus could start on demand.
# The command sees TARNWICK_SECRET_SERVICE=gnome-keyring or none.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=gnome-keyring
if [[ "${1:-}" == "--without-secret-service" ]]; then
  mode=none
  shift
fi

if [[ -z "${TARNWICK_KEYRING_WORLD:-}" ]]; then
  world=$(mktemp -d /tmp/tarnwick-keyring.XXXXXX)
  trap 'rm -rf "$world"' EXIT
  mkdir -p "$world/home" "$world/data" "$world/config" "$world/cache" "$world/runtime"
  chmod 700 "$world/runtime"
  export HOME="$world/home" XDG_DATA_HOME="$world/data" XDG_CONFIG_HOME="$world/config" \
         XDG_CACHE_HOME="$world/cache" XDG_RUNTIME_DIR="$world/runtime" TARNWICK_KEYRING_WORLD="$world"
  config=()
  flag=()
  if [[ "$mode" == none ]]; then
    config=(--config-file="$here/session-without-services.conf")
    flag=(--without-secret-service)
  fi
  status=0
  dbus-run-session "${config[@]}" -- "$0" "${flag[@]}" "$@" || status=$?
  exit "$status"
fi

# Inside the private session.
export TARNWICK_SECRET_SERVICE="$mode"
if [[ "$mode" == gnome-keyring ]]; then
  printf '%s' "throw-away keyring password" |
    gnome-keyring-daemon --foreground --unlock --components=secrets >"$TARNWICK_KEYRING_WORLD/keyring.log" 2>&1 &
  daemon=$!
  trap 'kill "$daemon" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
         --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; then
      break
    fi
    sleep 0.1
  done
  if ! gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
       --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; then
    echo "with_keyring.sh: gnome-keyring did not come up" >&2
    cat "$TARNWICK_KEYRING_WORLD/keyring.log" >&2
    exit 1
  fi
  status=0
  "$@" || status=$?
  exit "$status"
fi
exec "$@"
