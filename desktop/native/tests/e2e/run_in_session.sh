#!/usr/bin/env bash
# Runs one end-to-end test command in a world of its own: a temporary HOME and
# XDG directories, a private D-Bus session bus, and a private X server.
set -euo pipefail
world=$(mktemp -d /tmp/tarnwick-e2e.XXXXXX)
trap 'rm -rf "$world"' EXIT
mkdir -p "$world/home" "$world/data" "$world/config" "$world/cache" "$world/runtime"
chmod 700 "$world/runtime"
export HOME="$world/home" XDG_DATA_HOME="$world/data" XDG_CONFIG_HOME="$world/config" \
       XDG_CACHE_HOME="$world/cache" XDG_RUNTIME_DIR="$world/runtime" TARNWICK_E2E_WORLD="$world"
export NO_AT_BRIDGE=1 GDK_BACKEND=x11 LIBGL_ALWAYS_SOFTWARE=1
# The web process sandbox needs user namespaces, which CI containers may not give.
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
# GTK and WebKit keep caches for the life of the process; leaks there are not ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" "$@"
