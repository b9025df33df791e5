#!/usr/bin/env bash
# Installs what is missing on a Debian 12 machine: the Debian packages listed in
# scripts/debian-packages.txt, then the npm packages of the front-end and of
# each stand-in server (standins/*) from their lock files. Safe to run again:
# present packages are left as they are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$root/scripts/debian-packages.txt")
missing=()
for package in "${wanted[@]}"; do
  # node and npm may come from the machine's own install rather than Debian's.
  case "$package" in
    nodejs) command -v node >/dev/null 2>&1 && continue ;;
    npm) command -v npm >/dev/null 2>&1 && continue ;;
  esac
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The front-end and every stand-in server keep their own lock file. The test
# command installs them in its own phases, side by side (--debian-only).
[ "${1:-}" = --debian-only ] && exit 0
for manifest in "$root/frontend/package.json" "$root"/standins/*/package.json; do
  if [ -f "$manifest" ]; then
    "$root/scripts/npm-ci.sh" "$(dirname "$manifest")"
  fi
done
