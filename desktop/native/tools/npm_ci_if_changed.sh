#!/usr/bin/env bash
# Installs an npm package's dependencies when its lock file changed since the last install.
# Usage: npm_ci_if_changed.sh <package-dir>
# node_modules is shared by every build tree of the checkout, so installing happens under
# a lock (the same stamp scripts/install-deps.sh keeps).
set -euo pipefail
package=$1
lock_stamp="$package/node_modules/.tarnwick-lock-stamp"
mkdir -p "$package/node_modules"
(
  flock 9
  if [ ! -f "$lock_stamp" ] || ! cmp -s "$package/package-lock.json" "$lock_stamp"; then
    (cd "$package" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$package/package-lock.json" "$lock_stamp"
  fi
) 9>"$package/node_modules/.tarnwick-install.lock"
