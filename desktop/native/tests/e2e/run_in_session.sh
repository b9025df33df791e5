#!/usr/bin/env bash
# Runs one end-to-end test command in a world of its own: a temporary HOME and
# XDG directories, a private D-Bus session bus, and a private X server.
set -euo pipefail
world=$(mktemp -d /tmp/tarnwick-e2e.XXXXXX)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  # A web process of the last test may still be writing its caches for a
  # moment; the world is only scratch, so its removal never fails the run.
  for _ in 1 2 3 4 5; do
    rm -rf "$world" 2>/dev/null && return 0
    sleep 0.5
  done
  return 0
}
trap cleanup EXIT
mkdir -p "$world/home" "$world/data" "$world/config" "$world/cache" "$world/runtime"
chmod 700 "$world/runtime"
export HOME="$world/home" XDG_DATA_HOME="$world/data" XDG_CONFIG_HOME="$world/config" \
       XDG_CACHE_HOME="$world/cache" XDG_RUNTIME_DIR="$world/runtime" TARNWICK_E2E_WORLD="$world"
export NO_AT_BRIDGE=1 GDK_BACKEND=x11 LIBGL_ALWAYS_SOFTWARE=1
# The web process sandbox needs user namespaces, which CI containers may not give.
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
# GTK and WebKit keep caches for the life of the process; leaks there are not ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
# The X server picks a free display itself and writes its number once it
# accepts connections; choosing a number beforehand (xvfb-run -a) races with
# the other suites that start at the same moment.
# -noreset: the server would otherwise reset each time its last client leaves,
# just as the next test's program connects.
# -r: no key repeats. On a loaded machine the server may take a key's press and its release
# far apart, and its repeat timer then types a real key twice ("orders" arrived as "ordeers").
Xvfb -displayfd 3 -noreset -r -screen 0 1600x1200x24 -nolisten tcp 3>"$world/display" 2>"$world/xvfb.log" &
xvfb_pid=$!
# Waited for by the clock, not by a count of polls: on a starved machine a poll's sleep takes far
# longer than asked, and the server's own start has taken more than a minute there.
deadline=$((SECONDS + 180))
while [ ! -s "$world/display" ] && [ "$SECONDS" -lt "$deadline" ]; do
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$world/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$world/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$world/display")"
status=0
dbus-run-session -- "$@" || status=$?
if [ "$status" -ne 0 ] && [ -s "$world/xvfb.log" ]; then
  echo "== X server ($DISPLAY) log:" >&2
  cat "$world/xvfb.log" >&2
fi
exit "$status"
