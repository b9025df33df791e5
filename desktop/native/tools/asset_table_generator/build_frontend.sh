#!/usr/bin/env bash
# Builds the front-end export for one native build tree.
# Usage: build_frontend.sh <frontend-dir> <export-dir> <stamp-file>
# node_modules is shared by every build tree of the checkout, so installing it
# happens under a lock, and only when the lock file changed since the last
# install (the same stamp scripts/install-deps.sh keeps).
set -euo pipefail
frontend=$1
export_dir=$2
stamp=$3
lock_stamp="$frontend/node_modules/.tarnwick-lock-stamp"
mkdir -p "$frontend/node_modules"
(
  flock 9
  if [ ! -f "$lock_stamp" ] || ! cmp -s "$frontend/package-lock.json" "$lock_stamp"; then
    (cd "$frontend" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$frontend/package-lock.json" "$lock_stamp"
  fi
) 9>"$frontend/node_modules/.tarnwick-install.lock"
rm -rf "$export_dir"
(cd "$frontend" && TARNWICK_FRONTEND_OUT="$export_dir" npm run --silent build >/dev/null)
touch "$stamp"
