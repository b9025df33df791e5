#!/usr/bin/env bash
# Benchmark (not a test): the mongosh install of a ~100 MB tar.gz from the
# loopback HTTPS server against the shell pipeline
#   curl -s URL | tee >(sha256sum) | tar xz
# on the same archive and server, in one run. Prints both medians and the ratio.
#   usage: scripts/bench-mongosh-install.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-/tmp/build-mongosh}
rounds=${2:-5}
driver=$build/tests/shell_module/mongosh_install_bench
[ -x "$driver" ] || { echo "build $driver first (ninja -C $build mongosh_install_bench)" >&2; exit 2; }
fixtures=$here/desktop/native/tests/fixtures/https
work=$(mktemp -d /tmp/tarnwick-bench.XXXXXX)
server_pid=
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# An archive shaped like the vendor's: a release directory, bin/, one large
# executable-like file (shared libraries of this machine, which compress about
# as well as a program does).
mkdir -p "$work/certs" "$work/serve" "$work/src/mongosh-2.4.0-linux-x64/bin"
sh "$fixtures/make_test_ca.sh" "$work/certs"
payload=$work/src/mongosh-2.4.0-linux-x64/bin/mongosh
printf '#!/bin/sh\necho 2.4.0\nexit 0\n' > "$payload"
for lib in $(ls -S /usr/lib/x86_64-linux-gnu/*.so* 2>/dev/null); do
  [ -f "$lib" ] && cat "$lib" >> "$payload"
  [ "$(stat -c %s "$payload")" -ge $((280 * 1024 * 1024)) ] && break
done
chmod 755 "$payload"
tar -C "$work/src" -czf "$work/serve/mongosh-2.4.0-linux-x64.tgz" mongosh-2.4.0-linux-x64
archive=$work/serve/mongosh-2.4.0-linux-x64.tgz
digest=$(sha256sum "$archive" | cut -d' ' -f1)
echo "archive: $(( $(stat -c %s "$archive") / 1024 / 1024 )) MiB compressed, $(( $(stat -c %s "$payload") / 1024 / 1024 )) MiB unpacked"

coproc SERVER { exec python3 "$fixtures/https_server.py" --root "$work/serve" --cert "$work/certs/server.pem" \
  --key "$work/certs/server.key" --log /dev/null; }
server_pid=$SERVER_PID
read -r _ port <&"${SERVER[0]}"
url=https://127.0.0.1:$port/files/mongosh-2.4.0-linux-x64.tgz

ours() {
  rm -rf "$work/home"; mkdir -p "$work/home"
  "$driver" "$url" "$digest" "$work/home" "$work/certs/ca.pem" >/dev/null
}
pipeline() {
  rm -rf "$work/out"; mkdir -p "$work/out"
  curl -s --cacert "$work/certs/ca.pem" "$url" | tee >(sha256sum >/dev/null) | tar xz -C "$work/out"
}
seconds() { local t0 t1; t0=$(date +%s.%N); "$@"; t1=$(date +%s.%N); echo "$t1 - $t0" | bc; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

ours; pipeline  # warm the page cache and the server
ours_times=(); pipe_times=()
for _ in $(seq "$rounds"); do
  ours_times+=("$(seconds ours)")
  pipe_times+=("$(seconds pipeline)")
done
ours_median=$(printf '%s\n' "${ours_times[@]}" | median)
pipe_median=$(printf '%s\n' "${pipe_times[@]}" | median)
echo "install_mongosh: ${ours_times[*]} (median $ours_median s)"
echo "curl|tee|tar:    ${pipe_times[*]} (median $pipe_median s)"
echo "ratio: $(echo "scale=3; $ours_median / $pipe_median" | bc)"
