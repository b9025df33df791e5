#!/usr/bin/env bash
# Installs one npm package's dependencies from its lock file, only when the lock
# file changed since the last install. Usage: npm-ci.sh <package-dir>
# Build trees and test phases share a package's node_modules, so the install
# runs under a lock on the package's lock file (npm ci never rewrites it).
set -euo pipefail
package=$1
lock="$package/package-lock.json"
stamp="$package/node_modules/.tarnwick-lock-stamp"
[ -f "$lock" ] || { echo "npm-ci.sh: $lock is missing" >&2; exit 1; }
(
  flock 9
  if [ ! -f "$stamp" ] || ! cmp -s "$lock" "$stamp"; then
    (cd "$package" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$lock" "$stamp"
  fi
) 9<"$lock"
